#pragma once

#include "Vexa/Platform/Screens.h"

namespace vexa {

/// Where a panel window hangs from its anchor, worked out in desktop coordinates (logical pixels,
/// see `Screens`), and how the device pixels that X11 and tray hosts speak become those.
namespace ScreenPlacement {

/// A rectangle given in a display's device pixels, as desktop coordinates: the display keeps its
/// origin and every distance from it is divided by the display's device pixel ratio. `frame` is the
/// display's frame in desktop coordinates.
ScreenRect fromDevicePixels(const ScreenRect& device, const ScreenRect& frame, double ratio);

/// The top-left corner of a panel of `width` × `height` hung on `anchor` on `screen`. The panel
/// stays inside the screen's usable area: below an anchor that lies in a bar along the top, above
/// one in a bar along the bottom, beside one in a bar along a side. An anchor inside the usable area
/// (a desktop that reports no bars) gets the panel below it, or above it where only that fits.
ScreenPoint panelOrigin(const ScreenRect& anchor, double width, double height, const ScreenGeometry& screen);

}  // namespace ScreenPlacement

}  // namespace vexa
