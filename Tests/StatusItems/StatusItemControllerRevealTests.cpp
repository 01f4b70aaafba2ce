/*
 * Tests Smart Reveal, the button a panel hangs from, and the two documents the controller
 * publishes. Reveals and temporary panel anchors both put a stored-hidden item on the bar, but
 * they count differently: a revealed item is published as visible and adds its metrics to the
 * visible ones, an anchor does neither. The cases therefore compare what the bar shows with what
 * the controller publishes and logs. Item order in start() matters, because the panel of a hidden
 * item looks for the first shown item in store order. The log is shared within a test, so
 * expectations have to follow the calls they belong to.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Tests/StatusItems/StatusItemControllerFixture.h"

using namespace vexa;
using namespace vexa::testing;
using Strings = std::vector<std::string>;

// MARK: - Smart Reveal

TEST_F(ControllerTest, SmartRevealMayShowOnlyUserOwnedItemsStoredHidden) {
    start(std::vector{item("mbi-hidden", {MetricPart::cpuTotal}, false), item("mbi-shown", {MetricPart::gpuUsage}),
                      item("mbi-sibling", {MetricPart::diskFree}, false),
                      item("mbi-other", {MetricPart::batteryPercent}, false)});
    // Changing the owner is enough to block a reveal; neither item is shown or hidden by it. An
    // owner built from a plain string blocks it just as the ferrow constant does.
    ASSERT_TRUE(controller->setVisibilityOwner("mbi-sibling", VisibilityOwner::ferrow));
    ASSERT_TRUE(controller->setVisibilityOwner("mbi-other", VisibilityOwner{"prisel"}));

    EXPECT_TRUE(controller->canSmartReveal("mbi-hidden"));
    EXPECT_FALSE(controller->canSmartReveal("mbi-shown"));
    EXPECT_FALSE(controller->canSmartReveal("mbi-sibling"));
    EXPECT_FALSE(controller->canSmartReveal("mbi-other"));
    EXPECT_FALSE(controller->canSmartReveal("mbi-missing"));

    // Handing the item back to the user makes it eligible again.
    ASSERT_TRUE(controller->setVisibilityOwner("mbi-other", VisibilityOwner::user));
    EXPECT_TRUE(controller->canSmartReveal("mbi-other"));
}

TEST_F(ControllerTest, ApplyingRevealsShowsAndHidesItemsAndReportsOnlyChanges) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false), item("mbi-b", {MetricPart::gpuUsage}, false),
                      item("mbi-v", {MetricPart::diskFree}, true)});
    // No reveals before and none after, so nothing is reported.
    controller->applySmartReveals({});
    EXPECT_TRUE(events.empty());

    controller->applySmartReveals({{"mbi-a", rule("mbi-a")}});
    EXPECT_TRUE(shown("mbi-a"));
    // This is the item's first image: it was hidden at the start, and hidden items are not drawn.
    EXPECT_EQ(imageSets("mbi-a"), 1);
    EXPECT_FALSE(shown("mbi-b"));
    EXPECT_EQ(takeEvents(), Strings{"change"});
    EXPECT_EQ(controller->revealedItemIDs(), (std::set<std::string>{"mbi-a"}));
    EXPECT_EQ(controller->smartRevealRule("mbi-a"), rule("mbi-a"));
    EXPECT_EQ(controller->smartRevealRule("mbi-b"), std::nullopt);
    EXPECT_TRUE(controller->visibleMetricIDs().count(MetricID::cpu));

    // rule() returns an equal rule, so the map matches the one in force and no event is raised.
    controller->applySmartReveals({{"mbi-a", rule("mbi-a")}});
    EXPECT_TRUE(events.empty());

    // Another rule for the same item: reported, but the item is not drawn again.
    controller->applySmartReveals({{"mbi-a", rule("mbi-a", 90)}});
    EXPECT_EQ(takeEvents(), Strings{"change"});
    EXPECT_EQ(imageSets("mbi-a"), 1);
    EXPECT_EQ(controller->smartRevealRule("mbi-a")->threshold, 90);

    // The controller applies the map as given, including an item the user keeps visible and an
    // identifier without an item.
    controller->applySmartReveals({{"mbi-b", rule("mbi-b")}, {"mbi-v", rule("mbi-v")}, {"mbi-zz", rule("mbi-zz")}});
    // The new map replaces the old one as a whole. mbi-a is missing from it and goes, mbi-b comes,
    // mbi-v stays, and the whole swap is reported as one change.
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_TRUE(shown("mbi-b"));
    EXPECT_TRUE(shown("mbi-v"));
    EXPECT_EQ(takeEvents(), Strings{"change"});

    controller->applySmartReveals({});
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_FALSE(shown("mbi-b"));
    // mbi-v is stored visible, so the end of its reveal does not hide it.
    EXPECT_TRUE(shown("mbi-v"));
    EXPECT_TRUE(controller->revealedItemIDs().empty());
    EXPECT_EQ(takeEvents(), Strings{"change"});

    // A hidden item's model was dropped, so showing it again draws it anew.
    controller->applySmartReveals({{"mbi-a", rule("mbi-a")}});
    EXPECT_EQ(imageSets("mbi-a"), 2);
}

TEST_F(ControllerTest, RetainingDropsRevealsWhoseRuleChangedInAnyField) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false)});
    // With nothing revealed there is nothing to drop, even though the list of rules is empty.
    controller->retainSmartReveals({});
    EXPECT_TRUE(events.empty());

    const SmartRevealRule original = rule("mbi-a");
    // A case edits one field of a copy of the rule; the name shows up in the trace when an
    // expectation fails.
    struct Case {
        const char* field;
        std::function<void(SmartRevealRule&)> change;
    };
    // Each value has to differ from what rule() sets, such as 81 against 80 for the threshold, 11
    // against 10 for the hold and 31 against 30 for the recovery. An equal value would leave the
    // rule unchanged and the reveal in place, and the case would fail.
    const Case cases[] = {
        {"id", [](SmartRevealRule& r) { r.id = *UUID::parse("00000000-0000-4000-8000-000000000001"); }},
        {"targetID", [](SmartRevealRule& r) { r.targetID = "mbi-b"; }},
        {"trigger", [](SmartRevealRule& r) { r.trigger = SmartRevealTrigger::networkRate; }},
        {"threshold", [](SmartRevealRule& r) { r.threshold = 81; }},
        {"hold", [](SmartRevealRule& r) { r.hold = 11; }},
        {"recovery", [](SmartRevealRule& r) { r.recovery = 31; }},
        {"enabled", [](SmartRevealRule& r) { r.enabled = false; }},
        {"notify", [](SmartRevealRule& r) { r.notify = true; }},
        {"presetSlot", [](SmartRevealRule& r) { r.presetSlot = SmartRevealPresetSlot{}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The previous case ended with the reveal dropped, so it is set up again and its change
        // event is thrown away.
        controller->applySmartReveals({{"mbi-a", original}});
        takeEvents();

        SmartRevealRule edited = original;
        c.change(edited);
        controller->retainSmartReveals({original, edited});
        EXPECT_TRUE(shown("mbi-a"));  // the unchanged rule is still in the list
        EXPECT_TRUE(events.empty());

        // Now just the edited rule is left. In every case but the first its identifier still
        // matches the revealed rule, and the reveal ends all the same: rules are compared as a
        // whole, not by identifier.
        controller->retainSmartReveals({edited});
        EXPECT_FALSE(shown("mbi-a"));
        EXPECT_TRUE(controller->revealedItemIDs().empty());
        EXPECT_EQ(takeEvents(), Strings{"change"});
    }
}

// MARK: - Panel anchor

TEST_F(ControllerTest, PanelOfAHiddenItemHangsUnderTheFirstShownItem) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false), item("mbi-c", {MetricPart::gpuUsage}, false),
                      item("mbi-b", {MetricPart::diskFree}), item("mbi-d", {MetricPart::batteryPercent})});
    EXPECT_TRUE(controller->openPanel("mbi-a"));
    EXPECT_EQ(takeEvents(), Strings{"panel mbi-a open"});
    // mbi-c comes earlier in the store but is hidden too, so the search passes over it and stops
    // at mbi-b, before it gets to mbi-d.
    EXPECT_EQ(panelButton, button("mbi-b"));
    EXPECT_FALSE(shown("mbi-a"));

    EXPECT_TRUE(controller->openPanel("mbi-d"));
    // A shown item uses its own button, although mbi-b comes before it in the store.
    EXPECT_EQ(panelButton, button("mbi-d"));
    EXPECT_EQ(takeEvents(), Strings{"panel mbi-d open"});

    // A failed panel with a shown anchor changes nothing.
    panelSucceeds = false;
    EXPECT_FALSE(controller->openPanel("mbi-c"));
    // mbi-b is shown in its own right and was merely borrowed as the anchor, so the failure must
    // not hide it.
    EXPECT_TRUE(shown("mbi-b"));
    EXPECT_FALSE(shown("mbi-c"));
}

TEST_F(ControllerTest, WithNothingShownThePanelShowsItsItemUntilReleased) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false), item("mbi-b", {MetricPart::gpuUsage}, false)});
    // No item is shown, so this frame is stored without being drawn. The anchor picks it up when
    // it appears below.
    controller->update(frameWithCPU(0.25));

    EXPECT_TRUE(controller->openPanel("mbi-a"));
    EXPECT_EQ(takeEvents(), Strings{"panel mbi-a open"});
    EXPECT_TRUE(shown("mbi-a"));
    EXPECT_EQ(panelButton, button("mbi-a"));
    EXPECT_EQ(drawn("mbi-a")->rows[0][0].text, "25%");  // drawn from the stored frame
    // Shown for the panel's sake only: not visible in its own right.
    EXPECT_FALSE(published("mbi-a")->visible);
    // An anchor must not count here, or opening a panel would change which metrics are reported as
    // visible.
    EXPECT_TRUE(controller->visibleMetricIDs().empty());

    // Opening it again reuses the anchor.
    EXPECT_TRUE(controller->openPanel("mbi-a"));
    EXPECT_EQ(panelButton, button("mbi-a"));

    controller->releasePanelAnchor();
    EXPECT_FALSE(shown("mbi-a"));
    // A second release finds no anchor and does nothing.
    controller->releasePanelAnchor();
    EXPECT_FALSE(shown("mbi-a"));
    // The single entry comes from the second openPanel(). Neither showing nor releasing the anchor
    // raised a change event.
    EXPECT_EQ(takeEvents(), Strings{"panel mbi-a open"});
}

TEST_F(ControllerTest, AFailedPanelHidesItsTemporaryAnchorAgain) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false)});
    panelSucceeds = false;
    // The callback does run, as the log shows, and its false result is what takes the anchor off
    // the bar. No releasePanelAnchor() call is needed after a failure.
    EXPECT_FALSE(controller->openPanel("mbi-a"));
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_EQ(takeEvents(), Strings{"panel mbi-a open"});
}

TEST_F(ControllerTest, OpeningAPanelFailsWithoutItemCallbackOrButton) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false)});
    EXPECT_FALSE(controller->openPanel("mbi-zz"));
    // Without a callback there is nobody to present the panel, so the item must not stay on the
    // bar as an anchor for it.
    controller->onPanel = nullptr;
    EXPECT_FALSE(controller->openPanel("mbi-a"));
    EXPECT_FALSE(shown("mbi-a"));

    // A separate harness, because giveButtons has to be off before start() creates the status
    // items.
    ControllerHarness buttonless;
    buttonless.bar.giveButtons = false;
    buttonless.start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false)});
    EXPECT_FALSE(buttonless.controller->openPanel("mbi-a"));
    EXPECT_FALSE(buttonless.shown("mbi-a"));
    // With no button to hang from, the panel callback is not called at all.
    EXPECT_TRUE(buttonless.events.empty());
}

TEST_F(ControllerTest, AnEarlierTemporaryAnchorIsNeverLeftShown) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false), item("mbi-b", {MetricPart::gpuUsage}, false),
                      item("mbi-c", {MetricPart::diskFree}, false)});
    ASSERT_TRUE(controller->openPanel("mbi-a"));
    ASSERT_TRUE(shown("mbi-a"));

    // Another hidden item's panel while the first one's anchor is shown.
    ASSERT_TRUE(controller->openPanel("mbi-b"));
    // There is one temporary anchor at a time: taking mbi-b as the anchor hides mbi-a.
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_TRUE(shown("mbi-b"));
    controller->releasePanelAnchor();
    EXPECT_FALSE(shown("mbi-b"));

    // The panel moves under an item that has become visible meanwhile.
    ASSERT_TRUE(controller->openPanel("mbi-a"));
    ASSERT_TRUE(controller->setVisible("mbi-c", true, VisibilityOwner::ferrow));
    ASSERT_TRUE(controller->openPanel("mbi-b"));
    // mbi-c is now shown in its own right, so it carries the panel and mbi-b need not appear. The
    // temporary anchor mbi-a has no use left and is hidden.
    EXPECT_EQ(panelButton, button("mbi-c"));
    EXPECT_FALSE(shown("mbi-a"));
    controller->releasePanelAnchor();
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_FALSE(shown("mbi-b"));
    // mbi-c was not a temporary anchor, so the release leaves it alone.
    EXPECT_TRUE(shown("mbi-c"));
}

TEST_F(ControllerTest, AnAnchorThatBecameVisibleStaysShownWhenReleased) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false)});
    ASSERT_TRUE(controller->openPanel("mbi-a"));
    // The item now has two reasons to be on the bar, the panel and the reveal. Releasing the
    // anchor takes away the first one only.
    controller->applySmartReveals({{"mbi-a", rule("mbi-a")}});
    controller->releasePanelAnchor();
    EXPECT_TRUE(shown("mbi-a"));
    EXPECT_TRUE(published("mbi-a")->visible);

    // The reveal ends while nothing anchors: hidden again.
    controller->applySmartReveals({});
    EXPECT_FALSE(shown("mbi-a"));
}

// MARK: - Published documents

TEST_F(ControllerTest, RegistryPublishesEveryItemInStoreOrder) {
    start(std::vector{
        item("mbi-plain", {MetricPart::cpuTotal, MetricPart::memoryUsed}, true, MenuBarLayout::stacked,
             MenuBarDisplay::iconText),
        item("mbi-hidden-by-sibling", {MetricPart::networkBoth}, true, MenuBarLayout::inline_, MenuBarDisplay::text,
             "Net"),
        item("mbi-revealed", {MetricPart::memoryPressure}, false, MenuBarLayout::stacked),
        item("mbi-anchor", {MetricPart::diskRead, MetricPart::gpuUsage}, false),
    });
    // Both items stored as visible are hidden by overrides first, so that opening the panel below
    // finds nothing shown and makes mbi-anchor a temporary anchor. The reveal has to come after
    // that: an already revealed item would have carried the panel itself.
    ASSERT_TRUE(controller->setVisible("mbi-hidden-by-sibling", false, VisibilityOwner::ferrow));
    ASSERT_TRUE(controller->setVisible("mbi-plain", false, VisibilityOwner::ferrow));
    ASSERT_TRUE(controller->openPanel("mbi-anchor"));  // nothing else is shown yet
    ASSERT_TRUE(shown("mbi-anchor"));
    controller->applySmartReveals({{"mbi-revealed", rule("mbi-revealed")}});
    // Moves the time on after the setup, so updatedAt has to be read when the document is built.
    clock.advance(42);

    const auto document = controller->registry();
    EXPECT_EQ(document.schema, 1);
    EXPECT_EQ(document.updatedAt, clock.now());
    // Fatal on a mismatch, because the loop below indexes four items.
    ASSERT_EQ(document.items.size(), 4u);

    struct Expected {
        std::string id, title, symbol;
        bool visible;
        VisibilityOwner owner;
        std::vector<ostrellink::VexaMetricPart> metrics;
        std::string display, layout;
    };
    // Without a name the title joins the metric groups, as in "CPU + Memory", and the symbol is
    // that of the first part; a stored name such as "Net" is used as it is. The owner tells who
    // decided: ferrow for an override, vexaSmart for a reveal, otherwise the user. mbi-anchor is
    // on the bar here, yet published as not visible.
    const Expected expected[] = {
        {"mbi-plain",
         "CPU + Memory",
         "cpu",
         false,
         VisibilityOwner::ferrow,
         {{"cpu", "total"}, {"memory", "used"}},
         "iconText",
         "stacked"},
        {"mbi-hidden-by-sibling",
         "Net",
         "wifi",
         false,
         VisibilityOwner::ferrow,
         {{"network", "both"}},
         "text",
         "inline"},
        // One part stored as stacked is laid out, and published, inline.
        {"mbi-revealed",
         "Memory",
         "memorychip",
         true,
         VisibilityOwner::vexaSmart,
         {{"memory", "pressure"}},
         "text",
         "inline"},
        {"mbi-anchor",
         "Disk + GPU",
         "internaldrive",
         false,
         VisibilityOwner::user,
         {{"disk", "read"}, {"gpu", "usage"}},
         "text",
         "inline"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& e = expected[i];
        const auto& got = document.items[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(got.id, e.id);
        EXPECT_EQ(got.title, e.title);
        EXPECT_EQ(got.symbol, e.symbol);
        // The identifier brings its own "mbi-", so the full name reads vexa.mbi.mbi-plain.
        EXPECT_EQ(got.autosaveName, "vexa.mbi." + e.id);
        EXPECT_EQ(got.axIdentifier, "vaz.uvarudorerur.vexa.mbi." + e.id);
        // Hidden items are enabled too; whether an item can be seen is told by visible alone.
        EXPECT_TRUE(got.enabled);
        EXPECT_EQ(got.visible, e.visible);
        EXPECT_EQ(got.visibilityOwner, e.owner);
        EXPECT_EQ(got.attention, std::nullopt);
        EXPECT_EQ(got.metrics, e.metrics);
        EXPECT_EQ(got.display, e.display);
        EXPECT_EQ(got.layout, e.layout);
    }
}

TEST_F(ControllerTest, LiveDocumentHoldsEveryItemReadFromTheGivenFrame) {
    start(std::vector{item("mbi-combined", {MetricPart::cpuTotal, MetricPart::memoryUsed}, true, MenuBarLayout::stacked,
                           MenuBarDisplay::iconText),
                      item("mbi-hidden", {MetricPart::networkBoth, MetricPart::gpuUsage}, false)});
    controller->update(frameWithCPU(0.9));  // the stored frame is not the one published

    MetricsFrame frame = frameWithCPU(0.42, dateFromSecondsSince1970(1'700'000'123.5));
    frame.memory = MemorySnapshot{};
    // Units step by 1000. 1,234,000,000 becomes 1.2G with one decimal, while the network rates are
    // rounded to whole units: 1,200,000 becomes 1M and 56,000 becomes 56K.
    frame.memory->used = 1'234'000'000;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 1'200'000;
    frame.network->bytesOutPerSecond = 56'000;

    const auto live = controller->liveDocument(frame);
    EXPECT_EQ(live.schema, 1);
    // The time stamp is that of the frame, not of the clock, and keeps its half second.
    EXPECT_EQ(live.ts, 1'700'000'123.5);
    ASSERT_EQ(live.values.size(), 2u);

    const auto& combined = live.values.at("mbi-combined");
    // A stacked item puts its parts on separate lines; the inline item below separates them with
    // spaces.
    EXPECT_EQ(combined.text, "42%\n1.2G");
    EXPECT_EQ(combined.value, std::nullopt);
    EXPECT_EQ(combined.spark, std::nullopt);
    EXPECT_TRUE(combined.extraNumbers.empty());
    // Readings carry the unrounded numbers, 0.42 and 1.234e9, and not the shortened ones in the
    // text.
    EXPECT_EQ(combined.metrics, (std::vector<ostrellink::VexaMetricReading>{
                                    {"cpu", "total", 0.42, std::nullopt}, {"memory", "used", 1.234e9, std::nullopt}}));

    const auto& hidden = live.values.at("mbi-hidden");
    // Hidden items are read as well. The frame has no GPU snapshot, so that part becomes a dash.
    EXPECT_EQ(hidden.text, "↓1M ↑56K —");
    ASSERT_TRUE(hidden.metrics);
    ASSERT_EQ(hidden.metrics->size(), 2u);
    // A part with two figures publishes them under separate keys instead of as one value.
    EXPECT_EQ((*hidden.metrics)[0].numbers, (std::map<std::string, double>{{"down", 1.2e6}, {"up", 56'000}}));
    // A part without a reading keeps its place in the list.
    EXPECT_EQ((*hidden.metrics)[1], (ostrellink::VexaMetricReading{"gpu", "usage", std::nullopt, std::nullopt}));

    // Without snapshots every reading is a dash and no value is published.
    const auto empty = controller->liveDocument(MetricsFrame(clock.now()));
    EXPECT_EQ(empty.ts, secondsSince1970(clock.now()));
    EXPECT_EQ(empty.values.at("mbi-combined").text, "—\n—");
    EXPECT_EQ(empty.values.at("mbi-hidden").text, "↓— ↑— —");
    // The list of metrics has to be present even when nothing could be read, since the loop
    // dereferences it; just the values are missing.
    for (const auto& [id, value] : empty.values) {
        for (const auto& reading : *value.metrics) EXPECT_EQ(reading.value, std::nullopt) << id;
    }
}

TEST_F(ControllerTest, EmptyStorePublishesEmptyDocuments) {
    // An empty list, not a missing one, which would bring in the default items.
    start(std::vector<MenuBarItemConfig>{});
    EXPECT_TRUE(controller->registry().items.empty());
    EXPECT_TRUE(controller->liveDocument(frameWithCPU(0.5)).values.empty());
}
