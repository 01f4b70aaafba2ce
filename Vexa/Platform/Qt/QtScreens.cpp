#include "Vexa/Platform/Qt/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace vexa {
namespace {

ScreenRect rect(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

ScreenGeometry geometry(const QScreen& screen) { return {rect(screen.geometry()), rect(screen.availableGeometry())}; }

}  // namespace

std::vector<ScreenGeometry> QtScreens::screens() const {
    std::vector<ScreenGeometry> out;
    for (const QScreen* screen : QGuiApplication::screens()) out.push_back(geometry(*screen));
    return out;
}

std::optional<ScreenGeometry> QtScreens::mainScreen() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return geometry(*screen);
}

ScreenPoint QtScreens::mouseLocation() const {
    const QPoint position = QCursor::pos();
    return {double(position.x()), double(position.y())};
}

}  // namespace vexa
