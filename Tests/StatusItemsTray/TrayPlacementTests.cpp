/*
 * Checks, with plain numbers and no running panel, where a tray click is anchored and where a
 * tooltip is placed. Both tests walk a table of cases, pass each row to the function under test
 * and compare the returned point exactly, naming the row on failure. The tests share no state, so
 * a row can be added without touching the others.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Vexa/Platform/Qt/TrayPlacement.h"

using namespace vexa;
using namespace vexa::TrayPlacement;

namespace {

/// A 1920 × 1080 display (in the X server's pixels) at the given scale.
std::vector<Display> oneDisplay(double scale) { return {{{0, 0, 1920 / scale, 1080 / scale}, scale}}; }

}  // namespace

// The host's point is expected back, converted to desktop coordinates, when it lands near the
// pointer; otherwise the pointer itself is the anchor. At scale 2 a host point of 1702,14 becomes
// 851,7.
TEST(TrayPlacement, AHostsClickPointCountsOnlyWhereItBelongsToTheClick) {
    struct Case {
        const char* what;
        ScreenPoint host;     // what the host passed, in the server's pixels
        ScreenPoint pointer;  // desktop coordinates
        double scale;
        // In desktop coordinates, like the pointer and unlike the host's point.
        ScreenPoint anchor;
    };
    const Case cases[] = {
        // mate-panel passes points inside its own applet, whatever the item's place.
        {"mate-panel's 75,25, item right on a top panel", {75, 25}, {1700, 12}, 1, {1700, 12}},
        {"mate-panel's 0,75", {0, 75}, {1700, 12}, 1, {1700, 12}},
        {"mate-panel's 0,25", {0, 25}, {1650, 10}, 1, {1650, 10}},
        {"mate-panel's 0,75, item far left", {0, 75}, {30, 12}, 1, {30, 12}},
        {"mate-panel's 75,25 at scale 2", {75, 25}, {850, 6}, 2, {850, 6}},
        {"mate-panel's 0,75 at scale 2, bottom panel", {0, 75}, {850, 530}, 2, {850, 530}},
        {"mate-panel's 0,25 at scale 2, bottom panel", {0, 25}, {20, 530}, 2, {20, 530}},
        // xfce4-panel passes the click's own place.
        {"xfce4-panel's click point", {1702, 14}, {1700, 12}, 1, {1702, 14}},
        {"xfce4-panel's click point at scale 2", {1702, 14}, {851, 7}, 2, {851, 7}},
        {"xfce4-panel's click on a bottom panel", {1500, 1070}, {1500, 1070}, 1, {1500, 1070}},
        {"the item's corner, beside the pointer", {1650, 0}, {1700, 12}, 1, {1650, 0}},
        // A point in the desktop's pixels rather than the server's, at scale 2: far off.
        {"desktop pixels at scale 2", {851, 7}, {851, 7}, 2, {851, 7}},
        {"0,0", {0, 0}, {1700, 12}, 1, {1700, 12}},
        {"0,0 at scale 2", {0, 0}, {850, 6}, 2, {850, 6}},
        {"0,0 with the item in the corner", {0, 0}, {8, 6}, 1, {0, 0}},
        {"off every display", {2500, 10}, {1700, 12}, 1, {1700, 12}},
        {"negative", {-40, -40}, {10, 10}, 1, {10, 10}},
    };
    for (const Case& c : cases) {
        const ScreenPoint at = hostClickPoint(c.host, c.pointer, oneDisplay(c.scale));
        EXPECT_EQ(at, c.anchor) << c.what << ": got " << at.x << "," << at.y;
    }
    // A second display to the right of the first, at scale 2: its server pixels start at 1920 too.
    const std::vector<Display> two{{{0, 0, 1920, 1080}, 1}, {{1920, 0, 1280, 720}, 2}};
    // Only the distance past the display's own origin is scaled: 1920 + (2020 - 1920) / 2 = 1970,
    // and 20 / 2 = 10.
    EXPECT_EQ(hostClickPoint({2020, 20}, {1972, 8}, two), (ScreenPoint{1970, 10}));
    // This point lies on the first display, far from a pointer on the second, so the pointer wins.
    EXPECT_EQ(hostClickPoint({75, 25}, {1972, 8}, two), (ScreenPoint{1972, 8}));
}

TEST(TrayPlacement, ATooltipGoesOnTheSideOfItsIconAwayFromThePanelsEdge) {
    const ScreenRect screen{0, 0, 1024, 768};
    const double w = 80, h = 20;
    struct Case {
        const char* what;
        ScreenRect icon;
        ScreenPoint pointer;
        ScreenPoint origin;
    };
    // The expected gap is 4. For the bottom panel, y is 744 - 4 - 20 = 720 and x is 912 - 80 / 2 =
    // 872. In the right corner x stops at 1024 - 80 = 944, which keeps the tooltip on the screen.
    const Case cases[] = {
        {"bottom panel", {900, 744, 24, 24}, {912, 756}, {872, 720}},
        {"top panel", {900, 0, 24, 24}, {912, 12}, {872, 28}},
        {"top panel, right corner", {1000, 0, 24, 24}, {1015, 12}, {944, 28}},
        {"bottom panel, left corner", {0, 744, 24, 24}, {3, 756}, {0, 720}},
        {"tall bottom panel", {500, 720, 48, 48}, {524, 744}, {484, 696}},
        {"left panel", {0, 300, 24, 24}, {12, 312}, {28, 302}},
        {"right panel", {1000, 300, 24, 24}, {1012, 312}, {916, 302}},
    };
    for (const Case& c : cases) {
        const ScreenPoint at = toolTipOrigin(c.icon, w, h, c.pointer, screen);
        EXPECT_EQ(at, c.origin) << c.what << ": got " << at.x << "," << at.y;
        // Strict comparisons let rectangles that merely share an edge count as apart.
        const bool overlaps = at.x < c.icon.x + c.icon.width && c.icon.x < at.x + w &&
                              at.y < c.icon.y + c.icon.height && c.icon.y < at.y + h;
        EXPECT_FALSE(overlaps) << c.what;
    }
}
