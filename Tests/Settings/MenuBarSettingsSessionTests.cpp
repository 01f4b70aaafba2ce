/*
 * Drives a settings session through page changes, window events, metric frames and draft edits,
 * and checks what it shows, stores and reports. The fixture supplies the session with its store,
 * controller and rules, plus two counters: demandCalls for demand changes and notifications for
 * observers. A session exists only after start, and its preview runs only once a visible window is
 * attached or a window event switches it on. State and counters carry over between steps, so the
 * tests zero a counter just before the action they measure, and the rows of a step table depend on
 * their order. Tables of independent cases build a SessionHarness per case instead.
 */
#include "Vexa/Settings/MenuBarSettingsSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Tests/Support/SettingsSessionHarness.h"
#include "Vexa/MetricsEngine/SamplingPolicy.h"

namespace vexa::testing {
namespace {

using Page = MenuBarSettingsSession::Page;
using Event = SettingsWindow::Event;

// The date is fixed, so two frames with the same usage carry the same content.
MetricsFrame frameWithCPU(double usage) {
    MetricsFrame frame(dateFromSecondsSince1970(1'700'000'100.0));
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = usage;
    return frame;
}

// Checks seven domains and not just the CPU, so a stop that cleared only the CPU reading would not
// pass as a full reset. The frame's date plays no part.
bool isEmptyFrame(const MetricsFrame& frame) {
    return !frame.cpu && !frame.memory && !frame.network && !frame.disk && !frame.battery && !frame.gpu &&
           !frame.processes;
}

// The order matters: mbi-cpu comes first, so it is the item a new session selects, and the strip
// lists the two in this order.
const std::vector<MenuBarItemConfig> twoItems = {
    sessionItem("mbi-cpu", {MetricPart::cpuTotal}),
    sessionItem("mbi-net", {MetricPart::networkBoth}),
};

TEST_F(SessionTest, StartsOnTheMenuBarPageWithTheFirstItemSelectedAndNothingRunning) {
    start(twoItems);
    EXPECT_EQ(session->page(), Page::menuBar);
    EXPECT_EQ(session->selectedID(), "mbi-cpu");
    EXPECT_EQ(session->selected(), twoItems[0]);
    EXPECT_FALSE(session->draft());
    EXPECT_FALSE(session->draftOriginalVisibility());
    EXPECT_FALSE(session->isPreviewActive());
    EXPECT_FALSE(session->ferrowAvailable());
    EXPECT_TRUE(session->smartShown().empty());
    EXPECT_TRUE(isEmptyFrame(session->previewFrame()));
    EXPECT_TRUE(session->previewMetricIDs().empty());
    EXPECT_FALSE(session->window());
    // Addresses are compared, so the session must hand out the very objects it was started with
    // and not copies of them.
    EXPECT_EQ(&session->store(), store.get());
    EXPECT_EQ(&session->smartReveal(), rules.get());
    EXPECT_EQ(demandCalls, 0);

    // A separate harness, because the fixture's session already has items. With no items there is
    // nothing to select, and the selection stays empty instead of naming a missing item.
    SessionHarness empty;
    empty.start({});
    EXPECT_FALSE(empty.session->selectedID());
    EXPECT_FALSE(empty.session->selected());
    EXPECT_TRUE(empty.session->previewItems().empty());
}

TEST_F(SessionTest, TheBoundOperationsActOnTheControllerAsTheUser) {
    start(twoItems);
    // Only agreement with the controller is checked here; the definite answers follow once the
    // item has been hidden.
    EXPECT_TRUE(session->canUsePresetTarget("mbi-cpu") == controller->canSmartReveal("mbi-cpu"));
    session->setVisible("mbi-cpu", false);
    EXPECT_FALSE(stored("mbi-cpu")->visible);
    EXPECT_TRUE(session->canUsePresetTarget("mbi-cpu"));
    // The sibling manager takes the item over; it is no preset target any more.
    controller->setVisibilityOwner("mbi-cpu", VisibilityOwner::ferrow);
    EXPECT_FALSE(session->canUsePresetTarget("mbi-cpu"));
    // Showing it as the user hands it back and stores the choice.
    session->setVisible("mbi-cpu", true);
    EXPECT_TRUE(stored("mbi-cpu")->visible);

    // An item without metrics is refused, while an unknown id with a valid part is stored as a new
    // item. The result of save is the only sign of a refusal here.
    EXPECT_FALSE(session->save(sessionItem("mbi-bad", {})));
    EXPECT_TRUE(session->save(sessionItem("mbi-new", {MetricPart::gpuUsage})));
    EXPECT_TRUE(stored("mbi-new"));
    EXPECT_FALSE(session->canUsePresetTarget("mbi-unknown"));
}

TEST_F(SessionTest, PageChangesCallForDemandOnlyWhenThePreviewCrossesInOrOut) {
    start(twoItems);
    attachVisibleWindow();
    ASSERT_TRUE(session->isPreviewActive());
    EXPECT_EQ(session->previewMetricIDs(), SamplingPolicy::supported());
    session->update(frameWithCPU(0.5));
    ASSERT_TRUE(session->previewFrame().cpu);

    // Each row starts from the page the row before left. A frame loaded ahead of the loop survives
    // the two menuBar and smartReveal steps, is dropped on general, and is still missing after the
    // return to menuBar because no update follows.
    struct Step {
        Page to;
        int demandCalls;
        bool frameKept;
        bool previewDomains;
    };
    const Step steps[] = {
        {Page::smartReveal, 0, true, true},  // both preview pages
        {Page::smartReveal, 0, true, true},  // the same page again
        {Page::general, 1, false, false},    // out of the preview
        {Page::about, 0, false, false},      // both outside
        {Page::menuBar, 1, false, true},     // back in: the next frame fills it
    };
    for (const auto& step : steps) {
        demandCalls = 0;
        session->setPage(step.to);
        EXPECT_EQ(session->page(), step.to);
        EXPECT_EQ(demandCalls, step.demandCalls) << static_cast<int>(step.to);
        EXPECT_EQ(session->previewFrame().cpu.has_value(), step.frameKept) << static_cast<int>(step.to);
        EXPECT_EQ(!session->previewMetricIDs().empty(), step.previewDomains) << static_cast<int>(step.to);
    }

    // Without a running preview no page change asks for anything.
    session->detachWindow();
    demandCalls = 0;
    for (Page page : {Page::general, Page::smartReveal, Page::about, Page::menuBar}) session->setPage(page);
    EXPECT_EQ(demandCalls, 0);
}

TEST_F(SessionTest, FramesReachThePreviewOnlyWhileItRunsOnAPreviewPage) {
    start(twoItems);
    session->update(frameWithCPU(0.1));
    EXPECT_FALSE(session->previewFrame().cpu) << "no window";

    auto window = attachVisibleWindow();
    session->update(frameWithCPU(0.2));
    EXPECT_EQ(session->previewFrame().cpu->totalUsage, 0.2);
    // The same reading again still counts as a second notification, so frames are not compared
    // with the one already shown.
    session->update(frameWithCPU(0.2));
    EXPECT_EQ(notifications, 2) << "every frame tells the observers, equal or not";

    // Each round shows two separate effects of stopping: the frame already on show is cleared, and
    // a later frame is refused. The 0.3 frame has to go in first, or there would be nothing to
    // clear.
    for (Event off : {Event::resignedKey, Event::miniaturized, Event::willClose}) {
        window->raise(Event::becameKey);
        session->update(frameWithCPU(0.3));
        window->raise(off);
        EXPECT_TRUE(isEmptyFrame(session->previewFrame()));
        session->update(frameWithCPU(0.4));
        EXPECT_TRUE(isEmptyFrame(session->previewFrame())) << static_cast<int>(off);
    }

    // Restoring the window starts the preview again even after willClose, which leaves the general
    // page as the only reason for the refusal below.
    window->raise(Event::deminiaturized);
    session->setPage(Page::general);
    session->update(frameWithCPU(0.5));
    EXPECT_FALSE(session->previewFrame().cpu);
}

// The previews follow the status items' pace: a frame the items are not drawn from reaches them
// only while they show no frame yet (the preview just started, or its page just opened).
TEST_F(SessionTest, FramesOffTheItemsPaceReachThePreviewOnlyWhileItShowsNone) {
    start(twoItems);
    auto window = attachVisibleWindow();
    // The rows run in order on one session. For example 0.1 shows because nothing was on show, 0.2
    // and 0.3 are passed over, 0.4 comes at the items' pace and replaces 0.1, and 0.5 leaves 0.4
    // in place.
    struct Step {
        std::function<void()> before;  // what happens ahead of the frame
        double cpu;
        bool itemsPace;
        double shown;  // the preview's CPU reading afterwards
    };
    const std::vector<Step> steps = {
        {{}, 0.1, false, 0.1},  // the first frame, whatever its pace
        {{}, 0.2, false, 0.1},
        {{}, 0.3, false, 0.1},
        {{}, 0.4, true, 0.4},
        {{}, 0.5, false, 0.4},
        // Stopped and started again: the next frame shows at once.
        {[&] {
             window->raise(Event::resignedKey);
             window->raise(Event::becameKey);
         },
         0.6, false, 0.6},
        {{}, 0.7, false, 0.6},
        // Away from the previews and back.
        {[&] {
             session->setPage(Page::general);
             session->setPage(Page::menuBar);
         },
         0.8, false, 0.8},
        {{}, 0.9, true, 0.9},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].before) steps[i].before();
        // Zeroed after the row's preparation, since a page change notifies observers too and would
        // be counted as a frame.
        notifications = 0;
        session->update(frameWithCPU(steps[i].cpu), steps[i].itemsPace);
        ASSERT_TRUE(session->previewFrame().cpu) << i;
        EXPECT_EQ(session->previewFrame().cpu->totalUsage, steps[i].shown) << i;
        // A frame kept is told; one left is not.
        EXPECT_EQ(notifications, steps[i].shown == steps[i].cpu ? 1 : 0) << i;
    }
}

TEST_F(SessionTest, WindowEventsSwitchThePreviewWithOneDemandCallPerChange) {
    start(twoItems);
    auto window = std::make_shared<FakeSettingsWindow>();
    // Attaching subscribes to the five window events even though the window is hidden; without
    // that the later becameKey could not start the preview.
    session->attachWindow(window);
    EXPECT_FALSE(session->isPreviewActive()) << "a hidden window starts nothing";
    EXPECT_EQ(demandCalls, 0);
    EXPECT_EQ(window->observers(), 5u);

    struct Step {
        Event event;
        bool active;
        int demandCalls;
    };
    // A call is expected only when active flips. The second becameKey finds the preview running
    // and the second miniaturized finds it stopped, so both expect 0. Two events can start it and
    // three can stop it, in any pairing.
    const Step steps[] = {
        {Event::becameKey, true, 1},      {Event::becameKey, true, 0},     {Event::resignedKey, false, 1},
        {Event::deminiaturized, true, 1}, {Event::miniaturized, false, 1}, {Event::miniaturized, false, 0},
        {Event::becameKey, true, 1},      {Event::willClose, false, 1},
    };
    for (const auto& step : steps) {
        demandCalls = 0;
        window->raise(step.event);
        EXPECT_EQ(session->isPreviewActive(), step.active) << static_cast<int>(step.event);
        EXPECT_EQ(demandCalls, step.demandCalls) << static_cast<int>(step.event);
    }
}

TEST_F(SessionTest, TheSiblingManagerIsLookedUpEachTimeThePreviewStarts) {
    start(twoItems);
    auto window = attachVisibleWindow();
    EXPECT_FALSE(session->ferrowAvailable());

    // The application appears while the preview is running, so the answer must stay false until
    // the stop and start below repeat the lookup.
    workspace.installed[std::string(MenuBarSettingsSession::ferrowIdentifier)] = "/usr/share/applications/x.desktop";
    session->update(frameWithCPU(0.1));
    EXPECT_FALSE(session->ferrowAvailable()) << "looked up only when the preview starts";
    window->raise(Event::resignedKey);
    window->raise(Event::becameKey);
    EXPECT_TRUE(session->ferrowAvailable());

    // The reverse change: the last answer outlives both the removal and the stop, and only the
    // next start replaces it.
    workspace.installed.clear();
    window->raise(Event::resignedKey);
    EXPECT_TRUE(session->ferrowAvailable()) << "stopping keeps the last answer";
    window->raise(Event::becameKey);
    EXPECT_FALSE(session->ferrowAvailable());
}

TEST_F(SessionTest, AttachingFollowsOneWindowAtATime) {
    start(twoItems);
    auto first = attachVisibleWindow();
    // Attaching the same window again must neither subscribe twice nor restart the preview. Double
    // subscriptions would handle each event twice.
    session->attachWindow(first);
    EXPECT_EQ(first->observers(), 5u) << "the same window is observed once";
    for (Event e : {Event::becameKey, Event::resignedKey, Event::deminiaturized, Event::miniaturized, Event::willClose})
        EXPECT_EQ(first->observers(e), 1u);
    EXPECT_EQ(demandCalls, 0);
    EXPECT_EQ(session->window(), first);

    // The first window's preview ends before the second window is observed.
    auto second = std::make_shared<FakeSettingsWindow>();
    second->visible = true;
    std::vector<std::string> calls;
    // The callback records the state at the moment of the call, which a check made after
    // attachWindow returns could not see.
    session->onDemandChange = [&] {
        calls.push_back(std::string(session->isPreviewActive() ? "on" : "off") + " with " +
                        std::to_string(second->observers()) + " observers");
    };
    session->attachWindow(second);
    // The first call comes while the second window has no observers, the other once all five are
    // in place. Whoever reads the session from this callback therefore never sees a preview
    // running on a half-observed window.
    EXPECT_EQ(calls, (std::vector<std::string>{"off with 0 observers", "on with 5 observers"}));
    EXPECT_EQ(first->observers(), 0u);
    EXPECT_EQ(session->window(), second);

    calls.clear();
    first->raise(Event::resignedKey);
    EXPECT_TRUE(session->isPreviewActive()) << "the old window is not heard any more";
    EXPECT_TRUE(calls.empty());

    session->detachWindow();
    EXPECT_EQ(second->observers(), 0u);
    EXPECT_FALSE(session->window());
    EXPECT_FALSE(session->isPreviewActive());
    EXPECT_EQ(calls, (std::vector<std::string>{"off with 0 observers"}));
    session->detachWindow();
    EXPECT_EQ(calls.size(), 1u) << "detaching twice changes nothing more";
}

TEST_F(SessionTest, AWindowThatIsGoneCanBeReplacedAndAGoneSessionHearsNothing) {
    start(twoItems);
    auto window = attachVisibleWindow();
    // This drops the test's own reference. The session's window then reads as null, so the session
    // does not keep a window alive.
    window.reset();
    EXPECT_FALSE(session->window());
    auto again = std::make_shared<FakeSettingsWindow>();
    // The new window is hidden and starts nothing itself, so an active preview here could only be
    // left over from the window that is gone.
    session->attachWindow(again);
    EXPECT_EQ(again->observers(), 5u);
    EXPECT_FALSE(session->isPreviewActive()) << "leaving the gone window stopped the preview";

    // The window outlives the session. Raising an event afterwards must not reach the destroyed
    // session, and no subscription may be left behind.
    session.reset();
    again->raise(Event::becameKey);
    EXPECT_EQ(again->observers(), 0u);
}

TEST_F(SessionTest, ObserversHearRealChangesAndEveryInPlaceDraftEdit) {
    start(twoItems);
    struct Step {
        const char* what;
        std::function<void()> act;
        int notifications;
    };
    // The setters compare and stay silent when the value is the same, but editDraft hands out the
    // draft for changing in place and notifies whenever there is one, even if the edit does
    // nothing. The rows build on each other: "same draft" needs the row before it, and the edit
    // without a draft must come before any draft is set.
    const Step steps[] = {
        {"same selection", [&] { session->setSelectedID("mbi-cpu"); }, 0},
        {"other selection", [&] { session->setSelectedID("mbi-net"); }, 1},
        {"same page", [&] { session->setPage(Page::menuBar); }, 0},
        {"other page", [&] { session->setPage(Page::about); }, 1},
        {"edit without a draft", [&] { session->editDraft([](MenuBarItemConfig& d) { d.name = "x"; }); }, 0},
        {"draft", [&] { session->setDraft(twoItems[0]); }, 1},
        {"same draft", [&] { session->setDraft(twoItems[0]); }, 0},
        {"edit that changes nothing", [&] { session->editDraft([](MenuBarItemConfig&) {}); }, 1},
        {"edit", [&] { session->editDraft([](MenuBarItemConfig& d) { d.name = "Load"; }); }, 1},
        {"smart shown", [&] { session->setSmartShown({"mbi-cpu"}); }, 1},
        {"same smart shown", [&] { session->setSmartShown({"mbi-cpu"}); }, 0},
        {"closing the editor", [&] { session->setDraft(std::nullopt); }, 1},
    };
    for (const auto& step : steps) {
        notifications = 0;
        step.act();
        EXPECT_EQ(notifications, step.notifications) << step.what;
    }
}

TEST_F(SessionTest, BeginAddOpensANewItemOnTheMenuBarPage) {
    start(twoItems);
    // Leaves another page, a selection and an open draft with a recorded visibility behind, so the
    // checks show that beginAdd replaces the draft, clears that record and changes the page, but
    // does not touch the selection.
    session->setSelectedID("mbi-net");
    session->beginEdit("mbi-cpu");
    session->setPage(Page::general);
    session->beginAdd();

    EXPECT_EQ(session->page(), Page::menuBar);
    ASSERT_TRUE(session->draft());
    // This refers to the session's own draft, so the use of draft.id at the end relies on the
    // draft staying open and being edited in place.
    const auto& draft = *session->draft();
    EXPECT_TRUE(MenuBarItemConfig::isItemID(draft.id)) << draft.id;
    EXPECT_EQ(draft.id.size(), 4u + 36u);
    EXPECT_EQ(draft.name, "");
    EXPECT_TRUE(draft.metrics.empty());
    EXPECT_EQ(draft.display, MenuBarDisplay::text);
    EXPECT_EQ(draft.layout, MenuBarLayout::inline_);
    EXPECT_TRUE(draft.visible);
    EXPECT_FALSE(session->draftOriginalVisibility());
    EXPECT_FALSE(session->isEditingExistingItem());
    EXPECT_EQ(session->selectedID(), "mbi-cpu") << "the selection stays";

    // A new item with no parts yet is not drawn; with a part it is.
    EXPECT_EQ(ids(session->previewItems()), (std::vector<std::string>{"mbi-cpu", "mbi-net"}));
    // Naming the same part twice leaves the draft invalid, so the strip still has its two stored
    // items. With the part named once, the draft is drawn after them, because no stored item has
    // its id.
    session->editDraft([](MenuBarItemConfig& d) { d.metrics = {MetricPart::gpuUsage, MetricPart::gpuUsage}; });
    EXPECT_EQ(session->previewItems().size(), 2u) << "two parts of one domain";
    session->editDraft([](MenuBarItemConfig& d) { d.metrics = {MetricPart::gpuUsage}; });
    EXPECT_EQ(ids(session->previewItems()), (std::vector<std::string>{"mbi-cpu", "mbi-net", draft.id}));
}

TEST_F(SessionTest, BeginEditKeepsUnsavedEditsOfTheSameItemAndReplacesAnother) {
    start(twoItems);
    session->setPage(Page::about);
    session->beginEdit("mbi-net");
    EXPECT_EQ(session->page(), Page::menuBar);
    EXPECT_EQ(session->selectedID(), "mbi-net");
    EXPECT_EQ(session->draft(), twoItems[1]);
    // Compared with true rather than tested as a condition, since an optional holding false would
    // pass a plain truth check.
    EXPECT_EQ(session->draftOriginalVisibility(), true);
    EXPECT_TRUE(session->isEditingExistingItem());

    // The edit is not saved, so the name can survive the page change and the second beginEdit only
    // if the open draft is kept and not read again from the store.
    session->editDraft([](MenuBarItemConfig& d) { d.name = "Traffic"; });
    session->setPage(Page::smartReveal);
    session->beginEdit("mbi-net");
    EXPECT_EQ(session->page(), Page::menuBar);
    EXPECT_EQ(session->draft()->name, "Traffic");

    session->beginEdit("mbi-unknown");
    EXPECT_EQ(session->draft()->name, "Traffic") << "an unknown item opens nothing";
    EXPECT_EQ(session->selectedID(), "mbi-net");

    // Opening a different item drops the unsaved "Traffic" and loads the stored item without
    // asking.
    session->beginEdit("mbi-cpu");
    EXPECT_EQ(session->draft(), twoItems[0]);
    EXPECT_EQ(session->selectedID(), "mbi-cpu");
}

TEST_F(SessionTest, SavingKeepsAShowOrHideMadeElsewhereUnlessShowWasTouched) {
    struct Case {
        const char* what;
        bool storedAtStart;
        std::optional<bool> elsewhere;  // a show or hide from the item's menu meanwhile
        std::optional<bool> editor;     // the editor's Show switch, when touched
        bool saved;
    };
    // The rows fit one rule: if the draft's visible equals the value recorded at beginEdit, the
    // stored value stays, otherwise the draft's value is saved. In "Show switched back to where it
    // began" the record is true and the draft is true, so the false set elsewhere is kept. In
    // "Show turned on here" the record is false and the draft true, so true is saved.
    const Case cases[] = {
        {"untouched, nothing elsewhere", true, std::nullopt, std::nullopt, true},
        {"hidden elsewhere, untouched", true, false, std::nullopt, false},
        {"shown elsewhere, untouched", false, true, std::nullopt, true},
        {"hidden elsewhere, Show turned off here too", true, false, false, false},
        {"hidden elsewhere, Show switched back to where it began", true, false, true, false},
        {"shown elsewhere, Show turned on here", false, true, true, true},
        {"Show turned off here", true, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SessionHarness h;
        h.start({sessionItem("mbi-cpu", {MetricPart::cpuTotal}, c.storedAtStart), twoItems[1]});
        h.session->beginEdit("mbi-cpu");
        h.session->editDraft([](MenuBarItemConfig& d) { d.name = "Load"; });
        // This must fall between beginEdit and saveDraft: earlier, the editor would record the new
        // value as its starting point, and later there would be nothing for the save to preserve.
        if (c.elsewhere) h.controller->setVisible("mbi-cpu", *c.elsewhere, VisibilityOwner::user);
        if (c.editor) h.session->editDraft([&](MenuBarItemConfig& d) { d.visible = *c.editor; });
        h.session->saveDraft();
        EXPECT_FALSE(h.session->draft()) << c.what;
        EXPECT_EQ(h.stored("mbi-cpu")->visible, c.saved) << c.what;
        EXPECT_EQ(h.stored("mbi-cpu")->name, "Load") << c.what;
        // The record outlives the closed draft, so a value here does not mean that an editor is
        // open.
        EXPECT_EQ(h.session->draftOriginalVisibility(), c.storedAtStart) << "a save keeps it: " << c.what;
    }
}

TEST_F(SessionTest, SavingANewItemSelectsItAndARefusedSaveKeepsTheEditorOpen) {
    start(twoItems);
    session->beginAdd();
    // Copied, because a successful save closes the draft and the id is still needed to find the
    // stored item.
    const std::string id = session->draft()->id;
    session->saveDraft();
    EXPECT_EQ(session->draft()->id, id) << "no parts: refused, nothing reported";
    EXPECT_EQ(session->selectedID(), "mbi-cpu");
    EXPECT_EQ(store->items().size(), 2u);

    session->editDraft([](MenuBarItemConfig& d) {
        d.metrics = {MetricPart::diskFree};
        d.visible = false;
    });
    // A new item has no recorded visibility to compare with, so its visible = false is saved as it
    // stands. The save also moves the selection from mbi-cpu to the new item.
    session->saveDraft();
    EXPECT_FALSE(session->draft());
    EXPECT_EQ(session->selectedID(), id);
    ASSERT_TRUE(stored(id));
    EXPECT_FALSE(stored(id)->visible) << "a new item saves its own Show";

    session->saveDraft();  // no draft: nothing happens
    EXPECT_EQ(store->items().size(), 3u);
}

TEST_F(SessionTest, RemovingTheSelectedItemClosesItsEditorAndSelectsTheFirstLeft) {
    start({twoItems[0], twoItems[1], sessionItem("mbi-gpu", {MetricPart::gpuUsage})});
    std::vector<std::string> removed;
    controller->onRemove = [&](const std::string& id) { removed.push_back(id); };

    session->beginEdit("mbi-net");
    session->removeSelected();
    EXPECT_FALSE(session->draft());
    EXPECT_EQ(session->selectedID(), "mbi-cpu");
    EXPECT_EQ(removed, (std::vector<std::string>{"mbi-net"}));

    // Editing one item while another is selected leaves the editor open.
    session->beginEdit("mbi-gpu");
    session->setSelectedID("mbi-cpu");
    session->removeSelected();
    EXPECT_EQ(session->draft()->id, "mbi-gpu");
    EXPECT_EQ(session->selectedID(), "mbi-gpu");

    // A selection that is gone falls back to the first item.
    session->setSelectedID("mbi-gone");
    session->removeSelected();
    EXPECT_FALSE(session->draft());
    EXPECT_FALSE(session->selectedID());
    EXPECT_TRUE(store->items().empty());
    session->removeSelected();
    EXPECT_EQ(removed, (std::vector<std::string>{"mbi-net", "mbi-cpu", "mbi-gpu"}));
}

// The strip's items: every 72-point item costs 78 with its spacing.
std::vector<MenuBarItemConfig> wideItems(const std::vector<std::string>& ids) {
    std::vector<MenuBarItemConfig> items;
    for (const auto& id : ids) items.push_back(sessionItem(id, {MetricPart::networkBoth}));
    return items;
}

// The widths below add up to a budget of 490 points. Five wide items take 390 and mbi-mem takes 39
// + 6, which leaves 55; mbi-cpu then takes 41 of it. An item that does not fit is skipped and the
// walk goes on, so narrower ones after it still get in.
TEST_F(SessionTest, PreviewItemsFitTheBudgetAndAlwaysTakeTheFocus) {
    struct Case {
        const char* what;
        std::vector<MenuBarItemConfig> items;
        std::string selected;
        std::vector<std::string> expected;
    };
    std::vector<MenuBarItemConfig> skipping = wideItems({"mbi-f", "mbi-a", "mbi-b", "mbi-c", "mbi-d"});
    skipping.push_back(sessionItem("mbi-mem", {MetricPart::memoryUsed}));    // 39: 55 left
    skipping.push_back(sessionItem("mbi-wide", {MetricPart::networkBoth}));  // 72 does not fit
    skipping.push_back(sessionItem("mbi-down", {MetricPart::networkDown}));  // 51 + 6 does not fit 55
    skipping.push_back(sessionItem("mbi-cpu", {MetricPart::cpuTotal}));      // 35 + 6 fits

    // Four wide items take 312, two at 48 + 6 take 108 and one at 64 + 6 takes 70, exactly 490
    // together. The hidden item is selected but uses no room; if it did, mbi-i3 would drop out.
    std::vector<MenuBarItemConfig> exact = {sessionItem("mbi-hidden", {MetricPart::cpuTotal}, false)};
    for (const auto& item : wideItems({"mbi-a", "mbi-b", "mbi-c", "mbi-d"})) exact.push_back(item);
    exact.push_back(sessionItem("mbi-i1", {MetricPart::cpuTotal}, true, MenuBarDisplay::iconText));     // 48
    exact.push_back(sessionItem("mbi-i2", {MetricPart::gpuUsage}, true, MenuBarDisplay::iconText));     // 48
    exact.push_back(sessionItem("mbi-i3", {MetricPart::networkDown}, true, MenuBarDisplay::iconText));  // 64: 0 left
    exact.push_back(sessionItem("mbi-cpu", {MetricPart::cpuTotal}));

    // With mbi-h selected, its 78 points are set aside first. The remaining 412 hold five more
    // wide items, so mbi-f and mbi-g are left out while mbi-h keeps its stored place at the end.
    const Case cases[] = {
        {"eight wide items, the selected one last",
         wideItems({"mbi-a", "mbi-b", "mbi-c", "mbi-d", "mbi-e", "mbi-f", "mbi-g", "mbi-h"}),
         "mbi-h",
         {"mbi-a", "mbi-b", "mbi-c", "mbi-d", "mbi-e", "mbi-h"}},
        {"a later narrower item still fits",
         skipping,
         "mbi-f",
         {"mbi-f", "mbi-a", "mbi-b", "mbi-c", "mbi-d", "mbi-mem", "mbi-cpu"}},
        {"exact fit, a hidden focus gets no free pass",
         exact,
         "mbi-hidden",
         {"mbi-a", "mbi-b", "mbi-c", "mbi-d", "mbi-i1", "mbi-i2", "mbi-i3"}},
    };
    for (const auto& c : cases) {
        SessionHarness h;
        h.start(c.items);
        h.session->setSelectedID(c.selected);
        EXPECT_EQ(h.ids(h.session->previewItems()), c.expected) << c.what;
    }
}

TEST_F(SessionTest, TheEditorsShowSwitchDecidesForItsItemAndSmartRevealForTheOthers) {
    start({sessionItem("mbi-cpu", {MetricPart::cpuTotal}, false), twoItems[1]});
    EXPECT_EQ(ids(session->previewItems()), (std::vector<std::string>{"mbi-net"}));
    // Smart reveal draws an item that is stored as hidden, and at its stored position, not at the
    // end.
    session->setSmartShown({"mbi-cpu"});
    EXPECT_EQ(ids(session->previewItems()), (std::vector<std::string>{"mbi-cpu", "mbi-net"}));

    // The draft copies the stored visible = false, and for the item being edited that outranks
    // smart reveal, so mbi-cpu disappears although it is still listed as smart shown.
    session->beginEdit("mbi-cpu");
    EXPECT_EQ(ids(session->previewItems()), (std::vector<std::string>{"mbi-net"}));
    session->editDraft([](MenuBarItemConfig& d) {
        d.visible = true;
        d.metrics = {MetricPart::memoryUsed};
    });
    const auto items = session->previewItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].metrics, std::vector<MetricPart>{MetricPart::memoryUsed}) << "the draft, in its place";

    // A draft that matches no stored item is appended, and drawn only when it is valid.
    session->editDraft([](MenuBarItemConfig& d) { d.id = "not an id"; });
    EXPECT_EQ(ids(session->previewItems()), (std::vector<std::string>{"mbi-cpu", "mbi-net"}));
}

}  // namespace
}  // namespace vexa::testing
