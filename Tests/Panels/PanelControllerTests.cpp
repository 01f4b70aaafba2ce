/*
 * Drives the panel controller through fakes for the clock, window host, screens and status bar,
 * and checks what it leaves in them. A request goes in through open with an item, its button and a
 * toggle flag; the results are read back from the controller's item id, its model and the host's
 * list of windows. Destroyed windows stay in that list, so tests can count how many were built and
 * check that an old one is gone. Button frames, screens and mouse must be set before open, which
 * works out the anchor and height from them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakePanelHost.h"
#include "Tests/Support/FakeScreens.h"
#include "Tests/Support/FakeStatusBar.h"
#include "Vexa/Panels/PanelController.h"

using namespace vexa;
using vexa::testing::FakePanelHost;
using vexa::testing::FakeScreens;
using vexa::testing::FakeStatusBar;
using vexa::testing::FakeStatusButton;

namespace {

/// What the controller asked the view code to build.
struct RecordedContent final : PanelContent {
    double maximumHeight = 0;
    // Differs from the juniper that the fixture's theme callback returns, so a test that finds
    // juniper here knows the value came through the factory.
    VexaTheme theme = VexaTheme::cobalt;
    std::function<void()> onSettings;
};

// The name stays empty, so tests tell items apart by id and parts. An empty parts list gives an
// item that open refuses.
MenuBarItemConfig item(std::string id, std::vector<MetricPart> parts) {
    return MenuBarItemConfig{.id = std::move(id), .name = "", .metrics = std::move(parts), .visible = true};
}

// A plain struct rather than a gtest fixture class, so table tests can build a new one for each
// row and no window, theme count or open item carries over.
struct Fixture {
    vexa::testing::FakeClock clock;
    FakePanelHost host;
    FakeScreens screens = FakeScreens::single();
    FakeStatusBar bar;
    std::unique_ptr<StatusItem> itemA = bar.createItem(48);
    std::unique_ptr<StatusItem> itemB = bar.createItem(48);
    int themeReads = 0;
    // Members are initialised in declaration order, so clock, host and screens must stay above the
    // controller, which takes them in its constructor.
    PanelController controller{std::make_shared<MetricHistory>(), clock, host, screens,
                               [](PanelModel&, double maximumHeight, VexaTheme theme, std::function<void()> settings) {
                                   // Stores the arguments unchanged instead of building a view.
                                   // The settings closure is kept too, so a test can call it as
                                   // the panel's own settings control would.
                                   auto content = std::make_unique<RecordedContent>();
                                   content->maximumHeight = maximumHeight;
                                   content->theme = theme;
                                   content->onSettings = std::move(settings);
                                   return content;
                               }};
    const MenuBarItemConfig a = item("a", {MetricPart::cpuTotal, MetricPart::memoryUsed});
    const MenuBarItemConfig b = item("b", {MetricPart::networkBoth});
    const MenuBarItemConfig empty = item("empty", {});

    Fixture() {
        buttonB().frame = ScreenRect{300, 0, 48, 24};
        // The callback captures this, so a Fixture must stay where it was built; a copied or moved
        // one would still count reads in the old object.
        controller.theme = [this] {
            ++themeReads;
            return VexaTheme::juniper;
        };
    }
    // The cast is unchecked. It holds because the items come from FakeStatusBar; the button must
    // also exist, as the pointer is dereferenced at once.
    FakeStatusButton& buttonA() { return static_cast<FakeStatusButton&>(*itemA->button()); }
    FakeStatusButton& buttonB() { return static_cast<FakeStatusButton&>(*itemB->button()); }
    // Any letter other than a or b gives the item without parts; the tables use e for it.
    const MenuBarItemConfig& config(char id) { return id == 'a' ? a : id == 'b' ? b : empty; }
    // The item without parts gets A's button, so when open refuses it the cause is the missing
    // parts and not a missing button.
    StatusButton* button(char id) { return id == 'b' ? &buttonB() : &buttonA(); }
    // Needs at least one window in the host, and content made by the factory above, since the cast
    // is unchecked.
    RecordedContent& content() { return static_cast<RecordedContent&>(*host.last()->content); }
    void dismiss() {
        // Takes a copy of the callback, so the call runs on a local object even if closing drops
        // the one held by the window.
        auto close = host.last()->dismiss;
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its next
        // line.
        ASSERT_TRUE(close);
        close();
    }
};

// The open state the controller promises: a shown window exactly while an item is named, and the
// model open over the same span.
void expectConsistent(Fixture& f) {
    // Before the first open the host has no last window, so the pointer is tested first and counts
    // as not shown.
    const bool shown = f.host.last() && f.host.last()->shown;
    EXPECT_EQ(f.controller.itemID().has_value(), shown);
    EXPECT_EQ(f.controller.model().visible(), shown);
}

}  // namespace

// Each row optionally shows one item, sends one request and compares the outcome. The toggle flag
// decides two things: on the shown item it closes instead of keeping, and on another item it
// builds a new window instead of reusing the current one.
TEST(PanelController, OpensTogglesAndSwitches) {
    struct Case {
        const char* name;
        std::optional<char> shownFirst;  // the item whose panel is shown by a click beforehand
        char request;
        bool toggle;
        // True means the request was handled, not that a panel is open: the second click on the
        // shown item returns true and leaves no item.
        bool result;
        std::optional<std::string> itemAfter;
        bool newWindow;  // whether the request built a window of its own
    };
    const Case cases[] = {
        {"first click opens", std::nullopt, 'a', true, true, "a", true},
        {"request without a click opens", std::nullopt, 'a', false, true, "a", true},
        {"second click on the shown item closes it", 'a', 'a', true, true, std::nullopt, false},
        {"request for the shown item keeps it", 'a', 'a', false, true, "a", false},
        {"request for another item switches in place", 'a', 'b', false, true, "b", false},
        {"click on another item reopens under it", 'a', 'b', true, true, "b", true},
        {"item without parts leaves the shown panel", 'a', 'e', true, false, "a", false},
        {"item without parts opens nothing", std::nullopt, 'e', false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.shownFirst) {
            // Nothing is open yet in the new fixture, so this click opens the panel even though
            // toggle is true.
            ASSERT_TRUE(f.controller.open(f.config(*c.shownFirst), f.button(*c.shownFirst), true));
        }
        const std::size_t windowsBefore = f.host.windows.size();
        // Taken before the request, because a switch in place keeps the window where it was. Going
        // from a to b with toggle false must leave the anchor under A's button.
        const auto anchorBefore = windowsBefore ? f.host.last()->anchor : std::nullopt;

        EXPECT_EQ(f.controller.open(f.config(c.request), f.button(c.request), c.toggle), c.result);
        EXPECT_EQ(f.controller.itemID(), c.itemAfter);
        EXPECT_EQ(f.host.windows.size(), windowsBefore + (c.newWindow ? 1 : 0));
        expectConsistent(f);
        if (c.itemAfter) {
            // The first letter of the expected id picks the config, so the ids must keep starting
            // with the letters that config() understands.
            EXPECT_EQ(f.controller.model().metrics(), f.config((*c.itemAfter)[0]).metrics);
            if (c.newWindow) {
                EXPECT_EQ(f.host.last()->anchor, f.button(c.request)->frameOnScreen());
                if (windowsBefore) {
                    // The list grows by one on a reopen, so the old window sits at windowsBefore -
                    // 1. With one window before, that is index 0, and the new one is at index 1.
                    EXPECT_TRUE(f.host.windows[windowsBefore - 1]->destroyed);
                }
            } else {
                EXPECT_EQ(f.host.last()->anchor, anchorBefore);  // not moved
            }
        }
    }
}

// Runs three ways of closing, the window's dismiss callback, a direct close and the settings
// callback, and expects the same end state from each.
TEST(PanelController, ClosingFromAnyWayLeavesNothingBehind) {
    for (const char* way : {"dismissed", "close", "settings"}) {
        SCOPED_TRACE(way);
        Fixture f;
        // Without a button frame the controller has to store a fallback anchor, which gives the
        // test one more piece of state to see cleared.
        f.buttonA().frame = std::nullopt;  // hangs on the fallback anchor
        bool settingsOpened = false;
        f.controller.onSettings = [&] {
            // The panel is gone before the settings window opens.
            EXPECT_FALSE(f.controller.itemID());
            EXPECT_FALSE(f.controller.model().visible());
            settingsOpened = true;
        };
        ASSERT_TRUE(f.controller.open(f.a, &f.buttonA(), true));
        ASSERT_TRUE(f.controller.fallbackAnchor());
        const std::string chosen = way;
        if (chosen == "dismissed") f.dismiss();
        if (chosen == "close") f.controller.close();
        // Goes through the closure handed to the content factory, which closes the panel first and
        // then calls the controller's onSettings.
        if (chosen == "settings") f.content().onSettings();

        EXPECT_EQ(settingsOpened, chosen == "settings");
        EXPECT_FALSE(f.controller.itemID());
        EXPECT_FALSE(f.controller.fallbackAnchor());
        EXPECT_FALSE(f.controller.model().visible());
        EXPECT_TRUE(f.host.last()->destroyed);

        f.controller.close();  // again: harmless
        EXPECT_FALSE(f.controller.itemID());
        // A click on the same item now opens a new panel instead of toggling.
        EXPECT_TRUE(f.controller.open(f.a, &f.buttonA(), true));
        // One window from the first open and one from this click. A stale item id would have made
        // the click toggle, leaving the count at 1.
        EXPECT_EQ(f.host.windows.size(), 2u);
        expectConsistent(f);
    }
}

// The first open reads the theme once. Switching to b without toggle reuses the window and leaves
// the count at 1; the click on a then builds a second window and raises it to 2.
TEST(PanelController, ReadsTheThemeOnlyForANewWindow) {
    Fixture f;
    ASSERT_TRUE(f.controller.open(f.a, &f.buttonA(), true));
    EXPECT_EQ(f.content().theme, VexaTheme::juniper);
    EXPECT_TRUE(f.controller.open(f.b, &f.buttonB(), false));
    EXPECT_EQ(f.themeReads, 1);
    EXPECT_TRUE(f.controller.open(f.a, &f.buttonA(), true));
    EXPECT_EQ(f.themeReads, 2);
}

TEST(PanelController, AWindowThatDoesNotShowClosesEverything) {
    Fixture f;
    // The host still creates the window but does not show it, so last() is valid below and the
    // window must end up destroyed.
    f.host.showsWindows = false;
    EXPECT_FALSE(f.controller.open(f.a, &f.buttonA(), true));
    EXPECT_FALSE(f.controller.itemID());
    EXPECT_FALSE(f.controller.model().visible());
    EXPECT_TRUE(f.host.last()->destroyed);
}

TEST(PanelController, MaximumHeightComesFromTheAnchorsScreen) {
    struct Case {
        std::vector<ScreenGeometry> screens;
        bool hasMain;
        double expected;
    };
    const ScreenGeometry tall{{0, 0, 1440, 936}, {0, 36, 1440, 900}};
    const ScreenGeometry shortScreen{{0, 0, 1440, 250}, {0, 30, 1440, 220}};
    const ScreenGeometry elsewhere{{5000, 0, 800, 600}, {5000, 0, 800, 600}};
    // The tall screen has 900 of usable height and gives 864, which is 36 less. The short one has
    // 220, where the same step would give 184, yet 200 is expected.
    const Case cases[] = {
        {{tall}, true, 864},
        {{shortScreen}, true, 200},
        {{elsewhere, tall}, true, 864},  // the screen under the button, not the first one
        {{}, false, 684},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.screens.all = c.screens;
        // front() on an empty list is undefined, so a row without screens must have hasMain false.
        // In the third row the main screen is the one elsewhere, so neither list order nor main
        // status may decide the height.
        f.screens.main = c.hasMain ? std::optional(c.screens.front()) : std::nullopt;
        // Succeeds even with no screens, because the button still supplies a frame to hang from.
        ASSERT_TRUE(f.controller.open(f.a, &f.buttonA(), true));
        EXPECT_EQ(f.content().maximumHeight, c.expected);
    }
}

// Covers a missing frame and one of zero size, which are treated alike. The toggle flag also
// chooses the horizontal place: a click uses the mouse, while a request without one ignores it.
// Near the edges x is held back, so 3 becomes 20 and 1439 becomes 1420.
TEST(PanelController, HangsUnderTheTopOfTheScreenWhenTheTrayGivesNoFrame) {
    struct Case {
        const char* name;
        std::optional<ScreenRect> buttonFrame;
        ScreenPoint mouse;
        bool click;
        ScreenRect expected;  // desktop coordinates, y down
    };
    // The usable area starts at y = 28, so the anchor's lower edge lies one below it.
    const Case cases[] = {
        {"click: at the mouse", std::nullopt, {700, 10}, true, {700, 27, 2, 2}},
        {"click near the left edge", std::nullopt, {3, 10}, true, {20, 27, 2, 2}},
        {"click near the right edge", std::nullopt, {1439, 10}, true, {1420, 27, 2, 2}},
        {"request without a click", std::nullopt, {700, 10}, false, {1285, 27, 2, 2}},
        {"mouse on no screen", std::nullopt, {-400, 5000}, true, {20, 27, 2, 2}},
        {"button frame empty", ScreenRect{100, 0, 0, 0}, {700, 10}, true, {700, 27, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.buttonA().frame = c.buttonFrame;
        f.screens.mouse = c.mouse;
        ASSERT_TRUE(f.controller.open(f.a, &f.buttonA(), c.click));
        EXPECT_EQ(f.host.last()->anchor, c.expected);
        EXPECT_EQ(f.controller.fallbackAnchor(), c.expected);
    }
}

// With neither a button frame nor a screen there is nothing to anchor to. The click on a closes
// b's panel before that is found out, so the failed request leaves no panel open.
TEST(PanelController, WithoutAnyScreenTheButtonlessRequestFailsAfterClosing) {
    Fixture f;
    ASSERT_TRUE(f.controller.open(f.b, &f.buttonB(), true));
    f.screens.all.clear();
    f.screens.main.reset();
    f.buttonA().frame = std::nullopt;
    EXPECT_FALSE(f.controller.open(f.a, &f.buttonA(), true));
    EXPECT_FALSE(f.controller.itemID());
    // Still the one window built for b, so the failure came before another was created.
    EXPECT_EQ(f.host.windows.size(), 1u);
    EXPECT_TRUE(f.host.last()->destroyed);
    expectConsistent(f);
}
