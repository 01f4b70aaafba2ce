#pragma once

#include <optional>
#include <vector>

#include "Vexa/Platform/Screens.h"

namespace vexa {

/// Where the detail panel goes and how tall it may be. The fallback anchor is worked out with y
/// growing upward from the bottom of the main display, so the arithmetic reads as the rule is
/// stated; `fallbackAnchor` turns the result into desktop coordinates once.
namespace PanelPlacement {

/// Room left for the content below the top bar; the panel is never squeezed below 200.
double maximumHeight(const std::optional<ScreenGeometry>& screen);

/// The tallest the sections may be before they scroll: the maximum height without the footer,
/// but never less than 120.
double sectionsLimit(double maximumHeight);

/// The display the panel opens on: the first whose frame holds the anchor's centre, else the main one.
std::optional<ScreenGeometry> screenFor(const ScreenRect& anchor, const Screens& screens);

/// The bottom-left corner of the 2 × 2 anchor that stands in for a tray without geometry, with
/// y growing upward. One point below the top of the usable area of the display under the mouse
/// (else the main display): at the mouse's x, kept 20 inside the edges, for a click; 155 left of
/// the right edge otherwise. None without any display.
std::optional<ScreenPoint> fallbackOrigin(ScreenPoint mouse, const std::vector<ScreenGeometry>& screens,
                                          const std::optional<ScreenGeometry>& mainScreen, bool fromClick);

/// The same anchor as a rectangle in desktop coordinates.
std::optional<ScreenRect> fallbackAnchor(const Screens& screens, bool fromClick);

}  // namespace PanelPlacement

}  // namespace vexa
