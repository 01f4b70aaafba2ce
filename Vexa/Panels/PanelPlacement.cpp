/*
 * Computes where the panel hangs and how tall it may get, from display geometry alone and without
 * keeping state. When no button frame is available, `fallbackAnchor` flips the displays and the
 * mouse to y-up coordinates, lets `fallbackOrigin` choose the corner there and flips the result
 * back. Both flips must use the same `bottom`, or the anchor lands at the wrong height.
 */
#include "Vexa/Panels/PanelPlacement.h"

#include <algorithm>

namespace vexa::PanelPlacement {
namespace {

constexpr double anchorSize = 2;

// The right and far y edges are excluded, so a point on the border of two adjoining displays
// belongs to just one.
bool contains(const ScreenRect& rect, ScreenPoint point) {
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// Mirrors y about `bottom`, the main display's lower edge: desktop coordinates to y-up and back.
ScreenRect flipped(const ScreenRect& rect, double bottom) {
    // The far edge becomes the new origin, hence the added height. With `bottom` 1080, y 0 and
    // height 24 give 1056, and flipping again gives 0.
    return {rect.x, bottom - (rect.y + rect.height), rect.width, rect.height};
}

ScreenGeometry flipped(const ScreenGeometry& screen, double bottom) {
    return {flipped(screen.frame, bottom), flipped(screen.availableGeometry, bottom)};
}

}  // namespace

double maximumHeight(const std::optional<ScreenGeometry>& screen) {
    if (!screen) return 684;
    // A usable height of 1000 gives 964; one of 220 would give 184 and is raised to 200.
    return std::max(screen->availableGeometry.height - 36, 200.0);
}

double sectionsLimit(double maximumHeight) { return std::max(maximumHeight - 36, 120.0); }

std::optional<ScreenGeometry> screenFor(const ScreenRect& anchor, const Screens& screens) {
    const ScreenPoint centre{anchor.x + anchor.width / 2, anchor.y + anchor.height / 2};
    for (const auto& screen : screens.screens())
        if (contains(screen.frame, centre)) return screen;
    return screens.mainScreen();
}

std::optional<ScreenPoint> fallbackOrigin(ScreenPoint mouse, const std::vector<ScreenGeometry>& screens,
                                          const std::optional<ScreenGeometry>& mainScreen, bool fromClick) {
    std::optional<ScreenGeometry> screen;
    for (const auto& candidate : screens)
        if (contains(candidate.frame, mouse)) {
            screen = candidate;
            break;
        }
    if (!screen) screen = mainScreen;
    if (!screen) return std::nullopt;
    const ScreenRect& visible = screen->availableGeometry;
    const double minX = visible.x, maxX = visible.x + visible.width, maxY = visible.y + visible.height;
    // For a usable area from 0 to 1440, a click at 5 moves to 20 and one at 1435 to 1420; without
    // a click x is 1285.
    const double x = fromClick ? std::min(std::max(mouse.x, minX + 20), maxX - 20) : maxX - 155;
    return ScreenPoint{x, maxY - 1};
}

std::optional<ScreenRect> fallbackAnchor(const Screens& screens, bool fromClick) {
    auto all = screens.screens();
    auto main = screens.mainScreen();
    if (!main && all.empty()) return std::nullopt;
    // With no main display the first one supplies the mirror line.
    const ScreenRect& reference = main ? main->frame : all.front().frame;
    const double bottom = reference.y + reference.height;

    std::vector<ScreenGeometry> upward;
    for (const auto& screen : all) upward.push_back(flipped(screen, bottom));
    std::optional<ScreenGeometry> mainUpward;
    if (main) mainUpward = flipped(*main, bottom);
    const ScreenPoint mouse = screens.mouseLocation();
    auto origin = fallbackOrigin({mouse.x, bottom - mouse.y}, upward, mainUpward, fromClick);
    if (!origin) return std::nullopt;
    // With `bottom` 1080 and a usable area starting at desktop y 24, the origin is 1055 and the
    // rectangle starts at 1080 - (1055 + 2) = 23.
    return flipped(ScreenRect{origin->x, origin->y, anchorSize, anchorSize}, bottom);
}

}  // namespace vexa::PanelPlacement
