#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Vexa/Panels/PanelPlacement.h"

using namespace vexa;

TEST(PanelPlacement, MaximumHeightAndSectionsLimit) {
    auto screen = [](double visibleHeight) { return ScreenGeometry{{0, 0, 1440, 1000}, {0, 0, 1440, visibleHeight}}; };
    EXPECT_EQ(PanelPlacement::maximumHeight(screen(900)), 864);
    EXPECT_EQ(PanelPlacement::maximumHeight(screen(236)), 200);
    EXPECT_EQ(PanelPlacement::maximumHeight(screen(220)), 200);
    EXPECT_EQ(PanelPlacement::maximumHeight(std::nullopt), 684);

    const struct { double maximumHeight, limit; } limits[] = {{500, 464}, {157, 121}, {156, 120}, {100, 120}, {0, 120}};
    for (auto c : limits) EXPECT_EQ(PanelPlacement::sectionsLimit(c.maximumHeight), c.limit) << c.maximumHeight;
}

// Worked with y pointing up, as the rule is stated: a 1440 × 900 main display whose bar takes
// the top 25, and a second display to its right with a lower top.
TEST(PanelPlacement, FallbackOriginLiesOneBelowTheTopOfTheUsableArea) {
    const ScreenGeometry main{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
    const ScreenGeometry right{{1440, -200, 1000, 800}, {1460, -200, 980, 770}};
    const std::vector<ScreenGeometry> both{main, right};
    struct Case {
        ScreenPoint mouse;
        bool click;
        std::optional<ScreenGeometry> mainScreen;
        std::optional<ScreenPoint> expected;
    };
    const Case cases[] = {
        {{600, 880}, true, main, ScreenPoint{600, 874}},    {{5, 880}, true, main, ScreenPoint{20, 874}},
        {{1435, 880}, true, main, ScreenPoint{1420, 874}},  {{600, 880}, false, main, ScreenPoint{1285, 874}},
        {{2000, 100}, true, main, ScreenPoint{2000, 569}},   // the display under the mouse
        {{1450, 100}, true, main, ScreenPoint{1480, 569}},   // its usable area, not its frame
        {{2000, 100}, false, main, ScreenPoint{2285, 569}},  // right edge 2440
        {{-50, -50}, true, main, ScreenPoint{20, 874}},      // on no display: the main one
        {{-50, -50}, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        auto origin = PanelPlacement::fallbackOrigin(c.mouse, both, c.mainScreen, c.click);
        EXPECT_EQ(origin, c.expected) << c.mouse.x << "," << c.mouse.y;
    }
}
