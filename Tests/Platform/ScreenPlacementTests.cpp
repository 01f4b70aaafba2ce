#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Vexa/Platform/ScreenPlacement.h"

using namespace vexa;
using namespace vexa::ScreenPlacement;

namespace {

std::string describe(const ScreenRect& r) {
    std::ostringstream out;
    out << r.x << "," << r.y << " " << r.width << "x" << r.height;
    return out.str();
}

bool inside(ScreenPoint origin, double width, double height, const ScreenRect& area) {
    return origin.x >= area.x && origin.y >= area.y && origin.x + width <= area.x + area.width &&
           origin.y + height <= area.y + area.height;
}

}  // namespace

TEST(ScreenPlacement, DevicePixelsBecomeDesktopCoordinatesOfTheirDisplay) {
    // One display at the origin, and a second one to its right whose desktop origin is 1920.
    EXPECT_EQ(fromDevicePixels({1800, 0, 48, 48}, {0, 0, 960, 540}, 2), (ScreenRect{900, 0, 24, 24}));
    EXPECT_EQ(fromDevicePixels({1800, 10, 48, 48}, {0, 0, 1920, 1080}, 1), (ScreenRect{1800, 10, 48, 48}));
    EXPECT_EQ(fromDevicePixels({2020, 100, 20, 20}, {1920, 0, 1280, 720}, 2), (ScreenRect{1970, 50, 10, 10}));
    // A ratio the display cannot have counts as 1.
    EXPECT_EQ(fromDevicePixels({5, 5, 2, 2}, {0, 0, 100, 100}, 0), (ScreenRect{5, 5, 2, 2}));
}

TEST(ScreenPlacement, ThePanelHangsBesideItsBarAndStaysInsideTheUsableArea) {
    const double w = 300, h = 400;
    // A 1920 × 1080 display at device pixel ratio 1 and 2, every bar 48 device pixels thick.
    struct Case {
        const char* what;
        double ratio;
        ScreenRect usable;  // device pixels, like the anchor
        ScreenRect anchor;
        ScreenPoint expected;  // desktop coordinates
    };
    const Case cases[] = {
        {"top bar, item in the middle", 1, {0, 48, 1920, 1032}, {948, 0, 24, 48}, {810, 48}},
        {"top bar, item in the right corner", 1, {0, 48, 1920, 1032}, {1896, 0, 24, 48}, {1620, 48}},
        {"top bar, item in the left corner", 1, {0, 48, 1920, 1032}, {0, 0, 24, 48}, {0, 48}},
        {"top bar, a click point from the host", 1, {0, 48, 1920, 1032}, {1000, 20, 1, 1}, {850.5, 48}},
        {"bottom bar, item in the middle", 1, {0, 0, 1920, 1032}, {948, 1032, 24, 48}, {810, 632}},
        {"bottom bar, item in the right corner", 1, {0, 0, 1920, 1032}, {1896, 1040, 1, 1}, {1620, 632}},
        {"left bar", 1, {48, 0, 1872, 1080}, {0, 500, 48, 24}, {48, 500}},
        {"left bar, item at the bottom", 1, {48, 0, 1872, 1080}, {0, 1056, 48, 24}, {48, 680}},
        {"right bar", 1, {0, 0, 1872, 1080}, {1872, 10, 48, 24}, {1572, 10}},
        {"no bar reported, item at the top", 1, {0, 0, 1920, 1080}, {948, 0, 24, 48}, {810, 48}},
        {"no bar reported, item at the bottom", 1, {0, 0, 1920, 1080}, {948, 1032, 24, 48}, {810, 632}},
        {"top bar at scale 2", 2, {0, 48, 1920, 1032}, {1848, 0, 48, 48}, {660, 24}},
        {"top bar at scale 2, a click point", 2, {0, 48, 1920, 1032}, {1000, 20, 2, 2}, {350.5, 24}},
        {"bottom bar at scale 2", 2, {0, 0, 1920, 1032}, {948, 1032, 48, 48}, {336, 116}},
        {"left bar at scale 2", 2, {48, 0, 1872, 1080}, {0, 100, 48, 48}, {24, 50}},
        {"right bar at scale 2, item at the bottom", 2, {0, 0, 1872, 1080}, {1872, 1032, 48, 48}, {636, 140}},
    };
    for (const Case& c : cases) {
        const ScreenRect frame{0, 0, 1920 / c.ratio, 1080 / c.ratio};
        const ScreenGeometry screen{frame, fromDevicePixels(c.usable, frame, c.ratio)};
        const ScreenRect anchor = fromDevicePixels(c.anchor, frame, c.ratio);
        const ScreenPoint origin = panelOrigin(anchor, w, h, screen);
        EXPECT_EQ(origin, c.expected) << c.what << ": got " << origin.x << "," << origin.y;
        EXPECT_TRUE(inside(origin, w, h, screen.availableGeometry))
            << c.what << ": " << origin.x << "," << origin.y << " outside " << describe(screen.availableGeometry);
    }
}

TEST(ScreenPlacement, ContentTallerThanTheUsableAreaStartsAtItsTop) {
    const ScreenGeometry screen{{0, 0, 960, 540}, {0, 24, 960, 516}};
    EXPECT_EQ(panelOrigin({900, 0, 24, 24}, 300, 2000, screen), (ScreenPoint{660, 24}));
    // A bottom bar: the tall panel still starts at the top of the usable area, not above it.
    const ScreenGeometry bottomBar{{0, 0, 960, 540}, {0, 0, 960, 516}};
    EXPECT_EQ(panelOrigin({900, 516, 24, 24}, 300, 2000, bottomBar), (ScreenPoint{660, 0}));
    // Wider than the area: kept at its left edge.
    EXPECT_EQ(panelOrigin({900, 0, 24, 24}, 1200, 300, screen), (ScreenPoint{0, 24}));
}

TEST(ScreenPlacement, ADisplayAwayFromTheOriginKeepsThePanelOnIt) {
    // A second display right of a 1920-wide one, its bar at the top.
    const ScreenGeometry second{{1920, 0, 1280, 1024}, {1920, 30, 1280, 994}};
    EXPECT_EQ(panelOrigin({3180, 0, 20, 30}, 300, 500, second), (ScreenPoint{2900, 30}));
    EXPECT_EQ(panelOrigin({1925, 0, 20, 30}, 300, 500, second), (ScreenPoint{1920, 30}));
    // An empty usable area (a display that reports none) falls back to the frame.
    const ScreenGeometry bare{{0, 0, 800, 600}, {0, 0, 0, 0}};
    EXPECT_EQ(panelOrigin({700, 0, 20, 20}, 300, 500, bare), (ScreenPoint{500, 20}));
}
