#include "Vexa/Platform/Qt/QtMainPoster.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vexa {

void QtMainPoster::post(std::function<void()> task) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return;  // shutting down: nothing may run any more
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace vexa
