#pragma once

#include <optional>
#include <vector>

#include "Vexa/Platform/StatusBar.h"

namespace vexa {

/// A point on the desktop, in the same coordinates as `ScreenRect`.
struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

/// One display as the desktop arranges it.
struct ScreenGeometry {
    ScreenRect frame;
    /// The part of the frame that windows may use: without the desktop's own bars and docks.
    ScreenRect availableGeometry;
    bool operator==(const ScreenGeometry&) const = default;
};

/// The displays and the mouse. Desktop coordinates in logical pixels, origin at the top left of
/// the virtual desktop, y growing downward. Main thread only.
class Screens {
public:
    virtual ~Screens() = default;
    /// Every display, in the system's order.
    virtual std::vector<ScreenGeometry> screens() const = 0;
    /// The primary display (the one that holds the desktop's main bar), or none without a display.
    virtual std::optional<ScreenGeometry> mainScreen() const = 0;
    virtual ScreenPoint mouseLocation() const = 0;
};

}  // namespace vexa
