#include "Vexa/Platform/Qt/QtL10n.h"

#include <QCoreApplication>
#include <QString>

#include "Vexa/Platform/L10n.h"

namespace vexa {

std::string qtTranslate(const std::string& key) {
    return QCoreApplication::translate("Meridune", key.c_str()).toStdString();
}

void installQtTranslator() { L10n::setTranslator(&qtTranslate); }

}  // namespace vexa
