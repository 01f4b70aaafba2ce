/*
 * Tests the everyday life of the controller: creating status items, deciding which are shown,
 * drawing them at a limited rate, and handling clicks, menus, edits, removal and shutdown. A case
 * acts through the controller, the store or a fake button and then checks the bar, the event log
 * and the number of writes to the defaults. The write count tells a user's choice, which is
 * stored, from a sibling's override, which stays in the controller. Where one action raises both
 * events, the override is logged before the change. Drawing is checked by counting the images set
 * on a button while the test moves the fake uptime by hand.
 */
#include <gtest/gtest.h>

#include "Tests/StatusItems/StatusItemControllerFixture.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

using namespace vexa;
using namespace vexa::testing;
using Strings = std::vector<std::string>;

namespace {

constexpr auto left = StatusClick::Button::left;
constexpr auto right = StatusClick::Button::right;

}  // namespace

TEST_F(ControllerTest, FreshInstallShowsBothItemsDrawnWithDashes) {
    start(std::nullopt);
    const auto items = store->items();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(bar.items().size(), 2u);

    const Strings labels = {"CPU + Memory", "Network"};
    // Lengths in the order of the default items. 72 is also the cap that the edit test runs into
    // when it adds an icon.
    const std::vector<double> lengths = {66, 72};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].id);
        FakeStatusItem* created = bar.items()[i];
        EXPECT_EQ(created->autosaveName(), "vexa.mbi." + items[i].id);
        EXPECT_TRUE(created->isVisible());
        EXPECT_EQ(created->length(), lengths[i]);
        FakeStatusButton* b = created->fakeButton();
        EXPECT_EQ(b->accessibilityIdentifier, "vaz.uvarudorerur.vexa.mbi." + items[i].id);
        // The text is part of the image, so the button's own title stays empty.
        EXPECT_EQ(b->title, "");
        EXPECT_EQ(b->accessibilityLabel, labels[i]);
        // The expected model comes from the renderer itself, given a frame without snapshots. The
        // test thus checks that the controller passes the right item and frame, not how the text
        // is worded.
        const auto empty = StatusItemRenderer::formatted(items[i], MetricsFrame(clock.now()), Locale{}).model;
        EXPECT_EQ(drawn(items[i].id), empty);
        EXPECT_EQ(b->accessibilityValue, empty.spokenValue);
        EXPECT_EQ(b->toolTip, empty.spokenValue);
        // Creating an item draws it once, not once for each attribute set on its button.
        EXPECT_EQ(b->imageSets, 1);
    }
    EXPECT_EQ(controller->visibleMetricIDs(), (MetricIDSet{MetricID::cpu, MetricID::memory, MetricID::network}));
}

TEST_F(ControllerTest, CreatesStatusItemsInStoreOrderNotIdentifierOrder) {
    start(std::vector{item("mbi-c", {MetricPart::cpuTotal}), item("mbi-a", {MetricPart::diskFree}),
                      item("mbi-b", {MetricPart::gpuUsage}, false)});
    Strings names;
    for (auto* i : bar.items()) names.push_back(i->autosaveName());
    // Sorted by identifier, the order would be a, b, c. mbi-b is stored hidden and gets a status
    // item all the same; hiding switches that item off and does not remove it.
    EXPECT_EQ(names, (Strings{"vexa.mbi.mbi-c", "vexa.mbi.mbi-a", "vexa.mbi.mbi-b"}));
    EXPECT_TRUE(events.empty());
}

TEST_F(ControllerTest, EmptyStoreHasNoItemsAndReportsEverySynchronization) {
    start(std::vector<MenuBarItemConfig>{});
    EXPECT_TRUE(bar.items().empty());
    EXPECT_TRUE(controller->visibleMetricIDs().empty());
    EXPECT_TRUE(controller->configuredMetricIDs().empty());

    // Saved in the store, not through the controller: the store's change callback is enough to
    // bring the bar up to date.
    ASSERT_TRUE(store->save(item("mbi-a", {MetricPart::cpuTotal})));
    EXPECT_EQ(takeEvents(), Strings{"change"});
    // Moving the sole item to index 0 leaves the order as it was, and the synchronization is still
    // reported.
    store->move("mbi-a", 0);
    EXPECT_EQ(takeEvents(), Strings{"change"});
    store->remove("mbi-a");
    EXPECT_EQ(takeEvents(), (Strings{"remove mbi-a", "change"}));
    EXPECT_TRUE(bar.items().empty());
}

TEST(StatusItemControllerVisibility, RuleTable) {
    // The rule behind the rows: a sibling's override, if there is one, decides alone; without one
    // the item shows if it is stored visible or revealed. Stored off, override off and revealed
    // thus gives hidden, because the override is looked at first.
    struct Case {
        const char* name;
        bool stored;
        std::optional<bool> override;
        bool revealed;
        bool shown;
    };
    const Case cases[] = {
        {"stored on", true, std::nullopt, false, true},
        {"stored off", false, std::nullopt, false, false},
        {"stored off, revealed", false, std::nullopt, true, true},
        {"sibling hides a stored-on item", true, false, false, false},
        {"sibling shows a stored-off item", false, true, false, true},
        {"sibling's hide wins over a reveal", false, false, true, false},
        {"sibling's show with a reveal", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own harness, so no override or reveal carries over to the next one.
        ControllerHarness h;
        // mbi-y is a bystander that has to stay shown whatever happens to mbi-x.
        h.start(std::vector{item("mbi-x", {MetricPart::cpuTotal}, c.stored), item("mbi-y", {MetricPart::gpuUsage})});
        if (c.override) {
            ASSERT_TRUE(h.controller->setVisible("mbi-x", *c.override, VisibilityOwner::ferrow));
        }
        if (c.revealed) h.controller->applySmartReveals({{"mbi-x", rule("mbi-x")}});

        EXPECT_EQ(h.shown("mbi-x"), c.shown);
        // An item stored visible but hidden by an override is left out of both checks: start()
        // drew it once before the override arrived, so its image count is not zero.
        if (c.shown) {
            EXPECT_TRUE(h.drawn("mbi-x"));
        } else if (!c.stored) {
            EXPECT_EQ(h.imageSets("mbi-x"), 0);  // never drawn while hidden
        }
        EXPECT_EQ(h.controller->visibleMetricIDs().count(MetricID::cpu), c.shown ? 1u : 0u);
        // Hiding an item takes its metric out of the visible set but not out of the configured
        // one.
        EXPECT_EQ(h.controller->configuredMetricIDs(), (MetricIDSet{MetricID::cpu, MetricID::gpu}));
        EXPECT_EQ(h.published("mbi-x")->visible, c.shown);
        EXPECT_TRUE(h.shown("mbi-y"));
    }
}

TEST_F(ControllerTest, RedrawsAtMostEveryThreeSecondsAndOnlyChangedShownItems) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}), item("mbi-b", {MetricPart::networkBoth}),
                      item("mbi-h", {MetricPart::cpuTotal}, false)});
    // The drawing passes below run at 1000, 1003, 1006, 1009 and 1012. The frames at 1002.9,
    // 1005.9 and 1011.5 come less than three seconds after the pass before them and are kept
    // without being drawn.
    clock.setUptime(1000);
    ASSERT_EQ(imageSets("mbi-a"), 1);

    controller->update(frameWithCPU(0.42));  // the first frame is always drawn
    EXPECT_EQ(imageSets("mbi-a"), 2);
    EXPECT_EQ(drawn("mbi-a")->rows[0][0].text, "42%");
    EXPECT_EQ(imageSets("mbi-b"), 1);  // no network reading yet: the same model
    EXPECT_EQ(imageSets("mbi-h"), 0);

    clock.setUptime(1002.9);
    controller->update(frameWithCPU(0.5));
    EXPECT_EQ(imageSets("mbi-a"), 2);

    clock.setUptime(1003.0);
    controller->update(frameWithCPU(0.5));
    // Exactly three seconds after the last pass is late enough.
    EXPECT_EQ(imageSets("mbi-a"), 3);
    EXPECT_EQ(drawn("mbi-a")->rows[0][0].text, "50%");

    // Kept but not drawn; the next drawing for another reason uses it without moving the cadence.
    clock.setUptime(1005.9);
    controller->update(frameWithCPU(0.6));
    EXPECT_EQ(imageSets("mbi-a"), 3);
    // An accessibility change redraws the shown items at once, although the last pass was just 2.9
    // seconds ago.
    bar.changeAccessibilityDisplayOptions();
    EXPECT_EQ(drawn("mbi-a")->rows[0][0].text, "60%");
    EXPECT_EQ(imageSets("mbi-a"), 4);
    EXPECT_EQ(imageSets("mbi-b"), 2);  // the whole cache was dropped
    EXPECT_EQ(imageSets("mbi-h"), 0);

    // The accessibility redraw did not move the cadence: three seconds after the last pass.
    clock.setUptime(1006.0);
    controller->update(frameWithCPU(0.7));
    EXPECT_EQ(imageSets("mbi-a"), 5);

    // A pass that finds nothing changed still starts a new three seconds.
    clock.setUptime(1009.0);
    controller->update(frameWithCPU(0.7));
    EXPECT_EQ(imageSets("mbi-a"), 5);
    clock.setUptime(1011.5);
    controller->update(frameWithCPU(0.8));
    // This is 2.5 seconds after the pass at 1009 but 5.5 after the last image at 1006. An interval
    // counted from the last image would have drawn here.
    EXPECT_EQ(imageSets("mbi-a"), 5);
    clock.setUptime(1012.0);
    controller->update(frameWithCPU(0.8));
    EXPECT_EQ(imageSets("mbi-a"), 6);
    EXPECT_EQ(imageSets("mbi-h"), 0);
}

TEST_F(ControllerTest, AppearanceChangeRedrawsOnlyWhenTheMatchChanges) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}), item("mbi-h", {MetricPart::gpuUsage}, false)});
    button("mbi-a")->changeAppearance(StatusAppearance::darkAqua);
    EXPECT_EQ(imageSets("mbi-a"), 2);
    // The same match again: the notification alone does not cause a drawing.
    button("mbi-a")->changeAppearance(StatusAppearance::darkAqua);
    EXPECT_EQ(imageSets("mbi-a"), 2);
    // No match is a state of its own, so going from darkAqua to none counts as a change.
    button("mbi-a")->changeAppearance(std::nullopt);
    EXPECT_EQ(imageSets("mbi-a"), 3);
    button("mbi-h")->changeAppearance(StatusAppearance::darkAqua);
    // A hidden item is not drawn for a new appearance.
    EXPECT_EQ(imageSets("mbi-h"), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(ControllerTest, PlainClickOpensThePanelAndOtherClicksTheMenu) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal})});
    FakeStatusButton* b = button("mbi-a");

    b->click(left);
    // A click asks for a toggle, whereas openPanel() asks for a plain open.
    EXPECT_EQ(takeEvents(), Strings{"panel mbi-a toggle"});
    EXPECT_EQ(panelButton, b);
    EXPECT_EQ(b->menuPopUps, 0);

    // Either the right button or the control key is enough for the menu, and both together open it
    // just once.
    struct Case {
        StatusClick::Button button;
        bool control;
    };
    for (Case c : {Case{right, false}, Case{left, true}, Case{right, true}}) {
        const int before = b->menuPopUps;
        b->click(c.button, c.control);
        EXPECT_EQ(b->menuPopUps, before + 1);
        EXPECT_TRUE(events.empty());
    }
    EXPECT_EQ(b->menuTitles(),
              (Strings{"Edit This Item…", "Hide This Item", "---", "Settings…", "---", "Quit Meridune"}));
    Strings keys;
    for (const auto& e : b->menu) keys.push_back(e.keyEquivalent);
    // Separators take a place in this list too, so the comma in fourth place belongs to
    // "Settings…" and the q at the end to the quit entry.
    EXPECT_EQ(keys, (Strings{"", "", "", ",", "", "q"}));
}

TEST_F(ControllerTest, MenuEntriesReachTheirCallbacksOnly) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}), item("mbi-b", {MetricPart::gpuUsage})});
    FakeStatusButton* b = button("mbi-b");
    // The click puts up the menu that the choices below are made from.
    b->click(right);

    EXPECT_TRUE(b->choose("Edit This Item…"));
    EXPECT_EQ(takeEvents(), Strings{"settings mbi-b"});
    EXPECT_TRUE(b->choose("Settings…"));
    // The general entry passes no identifier, unlike the edit entry, which names the item whose
    // menu was opened.
    EXPECT_EQ(takeEvents(), Strings{"settings (none)"});
    EXPECT_TRUE(b->choose("Quit Meridune"));
    // Quitting goes through the status bar, not through a callback.
    EXPECT_EQ(bar.terminations, 1);
    EXPECT_TRUE(events.empty());

    EXPECT_TRUE(b->choose("Hide This Item"));
    // Hiding from the menu is the user's own choice, so it is stored and not just kept as an
    // override.
    EXPECT_FALSE(stored("mbi-b")->visible);
    EXPECT_FALSE(shown("mbi-b"));
    EXPECT_TRUE(shown("mbi-a"));
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-b", "change"}));
}

TEST_F(ControllerTest, MenuOutlivingTheControllerDoesNothing) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal})});
    button("mbi-a")->click(right);
    // A copy, because the status item and its button go away with the controller.
    const auto menu = button("mbi-a")->menu;
    controller.reset();
    // The actions outlive the object they were made for, so they have to notice that it is gone.
    // Otherwise running them here would reach into a destroyed controller.
    for (const auto& e : menu) {
        if (e.action) e.action();
    }
    EXPECT_EQ(bar.terminations, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(stored("mbi-a")->visible);
}

TEST_F(ControllerTest, ItemsWithoutAButtonKeepTheirEntryButAreNeverDrawn) {
    // Has to be set before start(), which creates the status items.
    bar.giveButtons = false;
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}), item("mbi-b", {MetricPart::gpuUsage}, false)});
    ASSERT_EQ(bar.items().size(), 2u);
    EXPECT_TRUE(shown("mbi-a"));
    EXPECT_FALSE(shown("mbi-b"));

    clock.advance(10);
    controller->update(frameWithCPU(0.3));
    // Counts images over all items, so zero means that neither the start nor the update tried to
    // draw.
    EXPECT_EQ(draws, 0);
    EXPECT_TRUE(controller->setVisible("mbi-a", false, VisibilityOwner::ferrow));
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_FALSE(controller->openPanel("mbi-a"));
    // The failed openPanel() leaves no trace in the log.
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-a", "change"}));
}

TEST_F(ControllerTest, SiblingOverrideLastsForTheProcessAndEndsWithAnotherOwner) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}), item("mbi-b", {MetricPart::gpuUsage})});

    EXPECT_TRUE(controller->setVisible("mbi-a", false, VisibilityOwner::ferrow));
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_TRUE(stored("mbi-a")->visible);
    // Nothing is written for an override, so it cannot outlast the process; the stored value
    // remains visible.
    EXPECT_EQ(defaults.writeCount(), writesAtStart);
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-a", "change"}));
    EXPECT_EQ(published("mbi-a")->visibilityOwner, VisibilityOwner::ferrow);
    EXPECT_FALSE(controller->visibleMetricIDs().count(MetricID::cpu));

    // The same request again changes nothing.
    EXPECT_TRUE(controller->setVisible("mbi-a", false, VisibilityOwner::ferrow));
    // The override is reported for the repeated request too, but the change event needs a real
    // difference.
    EXPECT_EQ(takeEvents(), Strings{"override mbi-a"});

    EXPECT_TRUE(controller->setVisibilityOwner("mbi-a", VisibilityOwner::user));
    // Handing the item back drops the override, and the stored choice, visible, applies again.
    EXPECT_TRUE(shown("mbi-a"));
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-a", "change"}));
    EXPECT_TRUE(controller->setVisibilityOwner("mbi-a", VisibilityOwner::user));
    // Unlike setVisible(), setting the owner that is already in place reports nothing at all.
    EXPECT_TRUE(events.empty());

    // Taken over, but not yet shown or hidden by the sibling: the stored choice still applies.
    EXPECT_TRUE(controller->setVisibilityOwner("mbi-b", VisibilityOwner::ferrow));
    EXPECT_TRUE(shown("mbi-b"));
    // Nothing moved on the bar, but the change is still raised: the owner is part of the published
    // registry.
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-b", "change"}));
    EXPECT_EQ(defaults.writeCount(), writesAtStart);

    EXPECT_FALSE(controller->setVisible("mbi-zz", true, VisibilityOwner::user));
    EXPECT_FALSE(controller->setVisibilityOwner("mbi-zz", VisibilityOwner::ferrow));
    // Requests for an unknown identifier return false and raise no event.
    EXPECT_TRUE(events.empty());
}

TEST_F(ControllerTest, UserVisibilityIsSavedOnlyWhenItDiffersFromTheStoredOne) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal})});

    EXPECT_TRUE(controller->setVisible("mbi-a", true, VisibilityOwner::user));
    EXPECT_EQ(takeEvents(), Strings{"override mbi-a"});
    // The item is stored visible already, so the request is reported but not written.
    EXPECT_EQ(defaults.writeCount(), writesAtStart);

    EXPECT_TRUE(controller->setVisible("mbi-a", false, VisibilityOwner::user));
    EXPECT_FALSE(stored("mbi-a")->visible);
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_EQ(defaults.writeCount(), writesAtStart + 1);
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-a", "change"}));

    // A sibling's show, then the user's hide that matches what is stored: the override ends.
    ASSERT_TRUE(controller->setVisible("mbi-a", true, VisibilityOwner::ferrow));
    ASSERT_TRUE(shown("mbi-a"));
    takeEvents();
    EXPECT_TRUE(controller->setVisible("mbi-a", false, VisibilityOwner::user));
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-a", "change"}));
    // Still the one write from before. The stored value was already false, so ending the override
    // was enough to hide the item.
    EXPECT_EQ(defaults.writeCount(), writesAtStart + 1);
}

TEST_F(ControllerTest, HidingAnItemOnlySmartRevealShowsEndsTheRevealWithoutSaving) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false)});
    controller->applySmartReveals({{"mbi-a", rule("mbi-a")}});
    ASSERT_TRUE(shown("mbi-a"));
    takeEvents();

    button("mbi-a")->click(right);
    // The item is stored hidden, so the user's hide has nothing to save. What it must do is end
    // the reveal, or the item would stay on the bar.
    EXPECT_TRUE(button("mbi-a")->choose("Hide This Item"));
    EXPECT_FALSE(shown("mbi-a"));
    EXPECT_TRUE(controller->revealedItemIDs().empty());
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-a", "change"}));
    EXPECT_EQ(defaults.writeCount(), writesAtStart);
    // The reveal's ownership goes with it, and the item is published as the user's again.
    EXPECT_EQ(published("mbi-a")->visibilityOwner, VisibilityOwner::user);
    EXPECT_FALSE(published("mbi-a")->visible);
}

TEST_F(ControllerTest, EditsKeepTheStatusItemAndSetTheLengthOnlyWhenTheWidthChanges) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}), item("mbi-n", {MetricPart::networkBoth})});
    FakeStatusItem* a = statusItem("mbi-a");
    FakeStatusItem* n = statusItem("mbi-n");
    const int created = bar.created;

    auto renamed = *stored("mbi-a");
    renamed.name = "Work";
    ASSERT_TRUE(controller->save(renamed));
    // The same pointer as before the save: the status item is updated in place, not created anew.
    EXPECT_EQ(statusItem("mbi-a"), a);
    EXPECT_EQ(button("mbi-a")->accessibilityLabel, "Work");
    // A name does not affect the width, so the length is not set again.
    EXPECT_EQ(a->lengthSets, 0);

    auto wider = *stored("mbi-a");
    wider.metrics = {MetricPart::cpuTotal, MetricPart::memoryUsed};
    ASSERT_TRUE(controller->save(wider));
    // The second metric widens the item to 72, which sets the length once.
    EXPECT_EQ(a->lengthSets, 1);
    EXPECT_EQ(a->length(), 72);
    EXPECT_EQ(drawn("mbi-a")->rows[0].size(), 2u);

    auto withIcon = *stored("mbi-n");  // 72 + 13 is still capped at 72
    withIcon.display = MenuBarDisplay::iconText;
    ASSERT_TRUE(controller->save(withIcon));
    EXPECT_EQ(n->lengthSets, 0);
    EXPECT_EQ(drawn("mbi-n")->rows[0][0].symbol, "wifi");

    renamed.name = "";
    renamed.metrics = wider.metrics;
    // This is the older copy, which had the CPU part alone, so it takes over the wider metrics
    // first. With the name empty, the label is again made from the metrics.
    ASSERT_TRUE(controller->save(renamed));
    EXPECT_EQ(button("mbi-a")->accessibilityLabel, "CPU + Memory");
    EXPECT_EQ(bar.created, created);
    // One change for each of the four saves. No override is reported, because none of them altered
    // the stored visibility.
    EXPECT_EQ(takeEvents(), (Strings{"change", "change", "change", "change"}));
}

TEST_F(ControllerTest, RemovalDropsTheStatusItemAnchorAndRevealThenReports) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}, false), item("mbi-b", {MetricPart::gpuUsage}, false),
                      item("mbi-c", {MetricPart::diskFree}, false)});
    // The panel is opened before mbi-c is revealed. The other way round it would hang under mbi-c,
    // and mbi-b would not become the temporary anchor.
    ASSERT_TRUE(controller->openPanel("mbi-b"));
    ASSERT_TRUE(shown("mbi-b"));
    controller->applySmartReveals({{"mbi-c", rule("mbi-c")}});
    takeEvents();

    store->remove("mbi-b");
    EXPECT_EQ(statusItem("mbi-b"), nullptr);
    EXPECT_EQ(takeEvents(), (Strings{"remove mbi-b", "change"}));
    store->remove("mbi-c");
    EXPECT_TRUE(controller->revealedItemIDs().empty());
    EXPECT_EQ(takeEvents(), (Strings{"remove mbi-c", "change"}));
    // mbi-a is left: it is hidden, but it keeps its status item.
    EXPECT_EQ(bar.items().size(), 1u);

    // The same identifier added again is a new, hidden item: nothing remembers it as the anchor.
    ASSERT_TRUE(store->save(item("mbi-b", {MetricPart::gpuUsage}, false)));
    EXPECT_FALSE(shown("mbi-b"));
    controller->releasePanelAnchor();
    // Releasing must not act on the new item merely because it has the identifier of the removed
    // anchor.
    EXPECT_FALSE(shown("mbi-b"));
}

TEST_F(ControllerTest, CallbacksMayChangeTheStoreWhileItemsAreRemoved) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}), item("mbi-b", {MetricPart::gpuUsage}),
                      item("mbi-c", {MetricPart::diskFree}), item("mbi-d", {MetricPart::batteryPercent})});
    // Takes the place of the harness's own callback, so it has to log the removal itself.
    controller->onRemove = [this](const std::string& id) {
        events.push_back("remove " + id);
        // What a delegate may do from here: drop rules (reveals), close the panel, and edit the store.
        controller->applySmartReveals({});
        controller->releasePanelAnchor();
        if (id == "mbi-a") {
            // Changes the store while the controller is still working through the removal of mbi-a
            // and mbi-b.
            store->remove("mbi-c");
            controller->setVisible("mbi-d", false, VisibilityOwner::user);
        }
    };

    // Two items vanish in one synchronization.
    store->setItems({*stored("mbi-c"), *stored("mbi-d")});
    // Raises the store's callback by hand, so that both removals reach the controller in one
    // synchronization.
    store->onChange();

    // The override of mbi-d is logged at once, from inside the callback. The store edits made
    // there wait until the running synchronization is done: it goes on to mbi-b and raises its
    // change, and then one further round reports mbi-c and a second change.
    EXPECT_EQ(events, (Strings{"remove mbi-a", "override mbi-d", "remove mbi-b", "change", "remove mbi-c", "change"}));
    ASSERT_EQ(bar.items().size(), 1u);
    EXPECT_EQ(bar.items()[0]->autosaveName(), "vexa.mbi.mbi-d");
    EXPECT_FALSE(shown("mbi-d"));
    EXPECT_EQ(controller->configuredMetricIDs(), MetricIDSet{MetricID::battery});
}

TEST_F(ControllerTest, SaveRefusesInvalidItemsBeforeTouchingAnything) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal})});
    // Gives a refused save something to lose: a save that alters the stored visibility ends the
    // override.
    ASSERT_TRUE(controller->setVisible("mbi-a", false, VisibilityOwner::ferrow));
    takeEvents();
    // In turn: an identifier with capitals, no metric, four metrics, and two metrics of the memory
    // group.
    const MenuBarItemConfig invalid[] = {
        item("MBI-a", {MetricPart::cpuTotal}, true),
        item("mbi-a", {}, true),
        item("mbi-a", {MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::diskFree, MetricPart::gpuUsage}),
        item("mbi-a", {MetricPart::memoryUsed, MetricPart::memoryPressure}),
    };
    for (const auto& c : invalid) {
        auto hidden = c;
        hidden.visible = false;  // would otherwise end the override
        EXPECT_FALSE(controller->save(hidden));
    }
    EXPECT_EQ(defaults.writeCount(), writesAtStart);
    EXPECT_TRUE(events.empty());
    // The owner is still the sibling, so the item was refused before the override was dropped.
    EXPECT_EQ(published("mbi-a")->visibilityOwner, VisibilityOwner::ferrow);
}

TEST_F(ControllerTest, SavingAnotherStoredVisibilityHandsTheItemBackToTheUser) {
    start(std::vector{item("mbi-a", {MetricPart::cpuTotal}), item("mbi-r", {MetricPart::gpuUsage}, false)});
    ASSERT_TRUE(controller->setVisible("mbi-a", false, VisibilityOwner::ferrow));
    controller->applySmartReveals({{"mbi-r", rule("mbi-r")}});
    takeEvents();

    auto a = *stored("mbi-a");
    // The stored value goes from true to false. That is a real difference, so the save ends the
    // override, although the item was already off the bar.
    a.visible = false;
    EXPECT_TRUE(controller->save(a));
    EXPECT_FALSE(stored("mbi-a")->visible);
    EXPECT_EQ(published("mbi-a")->visibilityOwner, VisibilityOwner::user);
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-a", "change"}));

    auto r = *stored("mbi-r");
    r.visible = true;
    EXPECT_TRUE(controller->save(r));
    // Stored visible, the item no longer needs its reveal. It stays on the bar, now by the user's
    // choice.
    EXPECT_TRUE(controller->revealedItemIDs().empty());
    EXPECT_TRUE(shown("mbi-r"));
    EXPECT_EQ(takeEvents(), (Strings{"override mbi-r", "change"}));

    // A new item is saved like any other and gets its status item.
    EXPECT_TRUE(controller->save(item("mbi-new", {MetricPart::diskRead, MetricPart::networkUp})));
    EXPECT_TRUE(shown("mbi-new"));
    // A new item has no earlier stored visibility to differ from, so no override is reported.
    EXPECT_EQ(takeEvents(), Strings{"change"});
}

TEST_F(ControllerTest, StopRemovesEveryStatusItemAndListensToNothing) {
    start(std::nullopt);
    ASSERT_EQ(bar.items().size(), 2u);
    controller->stop();
    EXPECT_TRUE(bar.items().empty());
    // The store and the bar live on after stop(). Callbacks left in them would still reach the
    // stopped controller.
    EXPECT_FALSE(store->onChange);
    EXPECT_FALSE(bar.accessibilityObserver);

    ASSERT_TRUE(store->save(item("mbi-late", {MetricPart::cpuTotal})));
    EXPECT_TRUE(bar.items().empty());
    // The item exists in the store, but the stopped controller refuses to act on it and reports
    // nothing.
    EXPECT_FALSE(controller->setVisible(store->items()[0].id, false, VisibilityOwner::user));
    EXPECT_FALSE(controller->openPanel(store->items()[0].id));
    EXPECT_TRUE(events.empty());
}

TEST_F(ControllerTest, DestroyingTheControllerDetachesItFromTheStore) {
    start(std::nullopt);
    // No stop() comes first, so destruction has to do the same cleanup by itself. The store and
    // the bar are still alive here, and a callback left in either would point to a destroyed
    // controller.
    controller.reset();
    EXPECT_TRUE(bar.items().empty());
    EXPECT_FALSE(store->onChange);
    EXPECT_FALSE(bar.accessibilityObserver);
}
