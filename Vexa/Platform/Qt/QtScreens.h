#pragma once

#include <QRect>

#include "Vexa/Platform/Screens.h"

class QScreen;

namespace vexa {

/// The application's screens (`QScreen::geometry` and `availableGeometry`) and `QCursor::pos`.
class QtScreens final : public Screens {
public:
    std::vector<ScreenGeometry> screens() const override;
    std::optional<ScreenGeometry> mainScreen() const override;
    ScreenPoint mouseLocation() const override;

    /// A display's frame and usable area; where the desktop publishes no work area, the usable
    /// area is what the bars' struts leave.
    static ScreenGeometry geometry(const QScreen& screen);
    /// A rectangle in the X server's device pixels (an X11 window's frame, a point a tray host
    /// passes) as desktop coordinates: on the display whose device pixels hold its centre, else on
    /// the primary display; unchanged without a display.
    static ScreenRect fromDevicePixels(const QRect& device);
};

}  // namespace vexa
