/*
 * Converts Qt's screens and cursor position into the plain floating-point values of the Screens
 * interface. Two coordinate systems meet here, Qt's desktop coordinates and the X server's device
 * pixels, and they differ where the device pixel ratio is not 1. Each display's frame in device
 * pixels links the two, both for the strut work area and for rectangles passed in from outside.
 */
#include "Vexa/Platform/Qt/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "Vexa/Platform/Qt/X11Session.h"
#include "Vexa/Platform/ScreenPlacement.h"

namespace vexa {
namespace {

ScreenRect rect(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

// Qt keeps a display's origin and scales the distances from it by the device pixel ratio.
QRectF devicePixelFrame(const QScreen& screen) {
    // Only the size is scaled: a display 1920 wide at x 3840 with ratio 2 spans 3840 to 7680.
    const QRect frame = screen.geometry();
    return QRectF(QPointF(frame.topLeft()), QSizeF(frame.size()) * screen.devicePixelRatio());
}

}  // namespace

ScreenGeometry QtScreens::geometry(const QScreen& screen) {
    // Qt's own work area stands unless it equals the whole frame, and even then it stays when the
    // struts give no answer.
    ScreenGeometry out{rect(screen.geometry()), rect(screen.availableGeometry())};
    // Without a window manager nobody publishes the work area, but the bars still say what they take.
    if (out.availableGeometry == out.frame)
        if (auto area = x11StrutWorkArea(devicePixelFrame(screen).toRect()))
            out.availableGeometry =
                ScreenPlacement::fromDevicePixels(rect(*area), out.frame, screen.devicePixelRatio());
    return out;
}

ScreenRect QtScreens::fromDevicePixels(const QRect& device) {
    // The centre picks one display for a rectangle that spans two: at x 3800 and 100 wide it is
    // 3850, so a display starting at 3840 holds it.
    const QPointF centre(device.x() + device.width() / 2.0, device.y() + device.height() / 2.0);
    const QScreen* holder = nullptr;
    for (const QScreen* screen : QGuiApplication::screens())
        if (devicePixelFrame(*screen).contains(centre)) {
            // Touching frames both contain their shared edge; the first in Qt's order wins.
            holder = screen;
            break;
        }
    if (!holder) holder = QGuiApplication::primaryScreen();
    if (!holder) return rect(device);
    return ScreenPlacement::fromDevicePixels(rect(device), rect(holder->geometry()), holder->devicePixelRatio());
}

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
    // Already in desktop coordinates, so no device pixel conversion is applied.
    const QPoint position = QCursor::pos();
    return {double(position.x()), double(position.y())};
}

}  // namespace vexa
