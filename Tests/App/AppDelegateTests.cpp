/*
 * Runs the whole application delegate against a fake platform: menu bar, metrics, preferences, hot
 * keys, machine events and link. A test seeds preferences or arguments, launches, changes
 * something through the delegate or the platform, and lets virtual time pass with run() before it
 * looks at the result. Much of it concerns demand, that is, which metrics are sampled because an
 * item, panel, rule, preview or sibling app needs them. The rest covers what is allowed before
 * launch and what must be undone at termination.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OstrelLink/SubscriptionDocument.h"
#include "Tests/Link/LinkHarness.h"
#include "Tests/Support/FakeAppPlatform.h"
#include "Tests/Support/FakeSettingsWindow.h"
#include "Vexa/App/AppDelegate.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"

namespace vexa {
namespace {

using namespace vexa::testing;
namespace fs = std::filesystem;

struct AppDelegateTest : ::testing::Test {
    // Declared before the delegate, which is constructed with it and therefore has to be destroyed
    // before it.
    FakeAppPlatform platform;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>(platform);

    /// Stores a rule that shows `targetID` at once while the CPU is above 80 %.
    void revealOnCPULoad(const std::string& targetID, bool notify) {
        delegate->smartReveal()->save({SmartRevealRule{.id = UUID::random(),
                                                       .targetID = targetID,
                                                       .trigger = SmartRevealTrigger::cpuLoad,
                                                       .threshold = 80,
                                                       .hold = 0,
                                                       .recovery = 0,
                                                       .enabled = true,
                                                       .notify = notify}});
    }

    // Preferences, arguments and early URLs have to be in place before this call, since launch
    // acts on them.
    void launch() {
        delegate->applicationDidFinishLaunching();
        platform.run();
    }
    // Returns a reference into the store's list, so a test that goes on to change items takes a
    // copy first. at() throws for a missing item instead of reading past the end.
    const MenuBarItemConfig& item(std::size_t index) { return delegate->itemStore()->items().at(index); }
    FakeStatusItem* statusItem(const std::string& id) {
        return platform.bar.item(StatusItemController::autosaveName(id));
    }
};

TEST_F(AppDelegateTest, InsideAUnitTestHostLaunchCreatesNothing) {
    for (const auto* variable : {"XCTestConfigurationFilePath", "XCTestSessionIdentifier"}) {
        FakeAppPlatform host;
        // The variable is set but empty: its presence alone marks a test host.
        host.env[variable] = "";
        auto guarded = std::make_shared<AppDelegate>(host);
        guarded->applicationDidFinishLaunching();
        host.run(5);
        EXPECT_EQ(guarded->statusItems(), nullptr) << variable;
        EXPECT_EQ(guarded->scheduler(), nullptr) << variable;
        EXPECT_TRUE(host.bar.items().empty()) << variable;
        EXPECT_FALSE(host.machine.observed()) << variable;
        EXPECT_EQ(VexaIntentRuntime::delegate(), nullptr) << variable;
        // Nothing reached before launch works afterwards either.
        EXPECT_FALSE(guarded->openFirstPanel());
    }
}

TEST_F(AppDelegateTest, LaunchShowsTheItemsAndSamplesWhatTheyShowAtOnce) {
    launch();
    ASSERT_NE(delegate->statusItems(), nullptr);
    EXPECT_EQ(platform.bar.items().size(), 2u) << "a fresh install has the combined and the network item";
    // The set is the union of what the two items show; a metric that no item shows, such as the
    // GPU, is not sampled.
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::cpu, MetricID::memory, MetricID::network}));
    EXPECT_EQ(platform.calls(MetricID::cpu), 1) << "the first sample is taken at once";
    EXPECT_EQ(VexaIntentRuntime::delegate(), delegate);
    EXPECT_TRUE(platform.machine.observed());
    EXPECT_TRUE(platform.power.observed());
    EXPECT_TRUE(platform.userNotifier->delegate.lock()) << "the Smart Reveal notifier presents notifications";

    // Two seconds are one interval, so the count goes from the sample at launch to a second one.
    platform.run(2);
    EXPECT_EQ(platform.calls(MetricID::cpu), 2) << "the stored interval is two seconds";
    EXPECT_GT(delegate->history()->series(MetricHistory::Key::cpuUsage).count(), 0u) << "frames reach the history";
}

TEST_F(AppDelegateTest, LaunchArgumentsChangeOnlyThisRun) {
    platform.userDefaults.seed("vexa.settings.theme", std::string("graphite"));
    // The list holds an unknown name and a duplicate; one GPU metric is left of it.
    platform.args = {"/usr/bin/meridune", "-VexaVisibleItems", "gpu,bogus,gpu", "-VexaInterval", "5"};
    launch();
    ASSERT_FALSE(delegate->itemStore()->items().empty());
    EXPECT_EQ(item(0).metricIDs(), std::vector<MetricID>{MetricID::gpu}) << "unknown names are dropped";
    EXPECT_EQ(delegate->general()->theme(), VexaTheme::cobalt) << "preferences are not read for such a run";
    // Items given by argument must not reach the stored preferences, or the next ordinary launch
    // would show them.
    EXPECT_EQ(platform.userDefaults.writeCount(), 0);
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::gpu}));
    // After two seconds the stored interval would already have given a second sample; with the
    // argument it comes at 2 + 3 = 5 seconds.
    platform.run(2);
    EXPECT_EQ(platform.calls(MetricID::gpu), 1) << "the launch interval of five seconds wins";
    platform.run(3);
    EXPECT_EQ(platform.calls(MetricID::gpu), 2);
}

TEST_F(AppDelegateTest, DemandFollowsTheOpenPanelAndTheEnabledRules) {
    launch();
    const auto combined = item(0);
    const auto network = item(1);
    ASSERT_TRUE(delegate->statusItems()->setVisible(network.id, false, VisibilityOwner::user));
    platform.run();
    // Hiding an item ends its demand, so the network is no longer sampled.
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::cpu, MetricID::memory}));

    ASSERT_TRUE(delegate->statusItems()->openPanel(combined.id));
    platform.run();
    EXPECT_TRUE(platform.sampled().contains(MetricID::processes)) << "a CPU or memory panel lists processes";

    // The panel is closed first so that its demand is gone. No visible item shows the battery, so
    // sampling it can come just from the rule.
    delegate->panels()->close();
    SmartRevealRule rule{.id = UUID::random(),
                         .targetID = network.id,
                         .trigger = SmartRevealTrigger::batteryLevel,
                         .threshold = 20,
                         .hold = 0,
                         .recovery = 0,
                         .enabled = true,
                         .notify = false};
    delegate->smartReveal()->save({rule});
    platform.run();
    EXPECT_TRUE(platform.sampled().contains(MetricID::battery)) << "an enabled rule samples its domain";
    // Removing the rules of a target must withdraw their demand as well, although the item itself
    // still exists.
    delegate->smartReveal()->removeTarget(network.id);
    platform.run();
    EXPECT_FALSE(platform.sampled().contains(MetricID::battery));
}

TEST_F(AppDelegateTest, ARuleRevealsAHiddenItemAndNotifiesWithItsName) {
    launch();
    const auto network = item(1);
    ASSERT_TRUE(delegate->statusItems()->setVisible(network.id, false, VisibilityOwner::user));
    ASSERT_FALSE(statusItem(network.id)->isVisible());
    // Usage is a fraction and the threshold a percentage: 0.95 counts as 95 %, which is above the
    // rule's 80.
    platform.cpuUsage = 0.95;
    revealOnCPULoad(network.id, true);
    // One interval brings the next frame; with a hold of 0 the rule fires on that frame.
    platform.run(2);
    EXPECT_TRUE(statusItem(network.id)->isVisible());
    ASSERT_EQ(platform.userNotifier->added.size(), 1u);
    // The item has no name of its own here, so the title is its default name.
    EXPECT_EQ(platform.userNotifier->added[0].request.title, network.defaultName());
    EXPECT_EQ(platform.userNotifier->added[0].request.body, "Matched the CPU Usage rule.");

    // Removing the item removes its rules, which ends the reveal's demand.
    delegate->itemStore()->remove(network.id);
    EXPECT_TRUE(delegate->smartReveal()->rules().empty());
}

TEST_F(AppDelegateTest, PausesStopSamplingUntilTheLastReasonEnds) {
    launch();
    const int before = platform.calls(MetricID::memory);
    platform.machine.beginPause("screens");
    platform.machine.beginPause("system");
    // Reasons form a set, not a counter: "system" begun twice is held once, and a single end
    // releases it.
    platform.machine.beginPause("system");
    EXPECT_EQ(delegate->pauses(), (std::set<std::string>{"screens", "system"}));
    platform.run(10);
    EXPECT_EQ(platform.calls(MetricID::memory), before);

    platform.machine.endPause("system");
    // Five intervals pass without a sample while "screens" remains.
    platform.run(10);
    EXPECT_EQ(platform.calls(MetricID::memory), before) << "the displays still sleep";

    platform.machine.endPause("screens");
    platform.run();
    EXPECT_EQ(platform.calls(MetricID::memory), before + 1) << "the end of the last pause samples at once";

    // No pause with this reason was begun, yet its end is treated like the end of the last pause.
    platform.machine.endPause("session");
    platform.run();
    EXPECT_EQ(platform.calls(MetricID::memory), before + 2) << "an end without a begin samples at once too";
}

TEST_F(AppDelegateTest, URLsWaitForLaunchAndAreActedOnInOrder) {
    // Stores one item with a known identifier, since the URLs have to name it before the launch
    // has loaded any items.
    const auto document = *encodeMenuBarItemsDocument({MenuBarItemConfig{.id = "mbi-combined",
                                                                         .name = "",
                                                                         .metrics = {MetricPart::cpuTotal},
                                                                         .display = MenuBarDisplay::text,
                                                                         .layout = MenuBarLayout::inline_,
                                                                         .visible = true}});
    platform.userDefaults.seed(std::string(MenuBarItemStore::documentKey),
                               Defaults::Data(document.begin(), document.end()));
    delegate->applicationOpenURLs({"vexa://hide/mbi-combined", "vexa://nonsense", "vexa://show/mbi-unknown"});
    // The URLs are kept unexamined, so even the malformed one counts; they are sorted out at
    // launch.
    EXPECT_EQ(delegate->pendingURLs().size(), 3u);
    launch();
    EXPECT_TRUE(delegate->pendingURLs().empty());
    const auto combined = item(0);
    ASSERT_EQ(combined.id, "mbi-combined");
    // The other two URLs must not disturb this: one has no meaning, and the other names an unknown
    // item.
    EXPECT_FALSE(combined.visible) << "a hide by URL is the user's and is stored";

    // After launch URLs take effect during the call, without run(). The scheme is matched
    // regardless of case.
    delegate->applicationOpenURLs({"vexa://show/mbi-combined", "VEXA://panel/mbi-combined"});
    EXPECT_TRUE(item(0).visible);
    ASSERT_NE(platform.host.last(), nullptr);
    EXPECT_TRUE(platform.host.last()->shown);
    EXPECT_EQ(delegate->panels()->itemID(), "mbi-combined");
}

TEST_F(AppDelegateTest, TheStoredShortcutIsAppliedAtLaunchAndOpensTheFirstPanel) {
    platform.userDefaults.seed("vexa.settings.panelShortcut", true);
    launch();
    ASSERT_EQ(platform.keys.hotKeys.size(), 1u);
    // The key is pressed through whatever identifier the registration got, so the test does not
    // depend on its value.
    platform.keys.press(platform.keys.hotKeys.begin()->first);
    EXPECT_EQ(delegate->panels()->itemID(), item(0).id);

    platform.keys.failRegister = true;
    // The shortcut is already registered from launch; switching it off first makes the next call
    // register again, this time in vain.
    delegate->general()->setShortcutEnabled(false);
    delegate->general()->setShortcutEnabled(true);
    EXPECT_TRUE(delegate->general()->shortcutUnavailable()) << "a failed registration marks the shortcut unavailable";
}

TEST_F(AppDelegateTest, TheLinkStartsAtLaunchAndPublishesEveryChangeOfTheItems) {
    launch();
    ASSERT_NE(delegate->link(), nullptr);
    platform.settleLink();
    ASSERT_TRUE(platform.publishedItems());
    // Taken as the starting point: both items are published, in the order of the store.
    EXPECT_EQ(platform.publishedItems()->items.size(), 2u);
    EXPECT_TRUE(fs::exists(platform.linkPaths().presence(ostrellink::AppID::vexa)));

    ASSERT_TRUE(delegate->statusItems()->setVisible(item(1).id, false, VisibilityOwner::user));
    platform.settleLink();
    // A hidden item stays in the document at its place and is marked as not visible, instead of
    // being left out.
    EXPECT_FALSE(platform.publishedItems()->items[1].visible);
}

TEST_F(AppDelegateTest, ASiblingsLiveSubscriptionSamplesEveryConfiguredItem) {
    launch();
    // With the network item hidden, nothing in this app asks for the network, so its sampling
    // later on must come from the sibling.
    ASSERT_TRUE(delegate->statusItems()->setVisible(item(1).id, false, VisibilityOwner::user));
    platform.settleLink();
    platform.run();
    ASSERT_FALSE(platform.sampled().contains(MetricID::network));

    const auto paths = platform.linkPaths();
    // Plays the sibling by writing its files directly: a presence and a subscription to
    // "vexa.live". Both carry the fake clock's time, so they are current in virtual time.
    ostrellink::AtomicFileWriter::write(
        ostrellink::AppPresence{1, ostrellink::AppID::ferrow, "1", {}, platform.fakeClock->now(), 7},
        paths.presence(ostrellink::AppID::ferrow));
    ostrellink::AtomicFileWriter::write(
        ostrellink::SubscriptionDocument{1, ostrellink::AppID::ferrow, platform.fakeClock->now(), {"vexa.live"}, true},
        paths.subscription(ostrellink::AppID::ferrow));
    platform.linkQueue->advance(30);  // the heartbeat's scan
    platform.settleLink();
    platform.run();
    EXPECT_TRUE(platform.sampled().contains(MetricID::network)) << "the hidden item is sampled for the sibling";

    // A further interval gives a frame taken under the new demand, and settling the link lets it
    // reach the file.
    platform.run(2);
    platform.settleLink();
    EXPECT_TRUE(fs::exists(paths.vexaLive())) << "frames reach the link";
}

TEST_F(AppDelegateTest, TheLinkCanBeSwitchedOffForARun) {
    platform.args = {"/usr/bin/meridune", "-VexaLinkDisabled", "yes"};
    launch();
    EXPECT_EQ(delegate->link(), nullptr);
    // Not even the link's environment is asked for, so switching it off happens before any of its
    // setup.
    EXPECT_EQ(platform.linkEnvironments, 0);
    platform.settleLink();
    EXPECT_FALSE(fs::exists(platform.linkPaths().versionRoot()));
}

TEST_F(AppDelegateTest, TerminationStopsEverythingAndWritesNothing) {
    // A registered shortcut and an open panel give termination something to undo.
    platform.userDefaults.seed("vexa.settings.panelShortcut", true);
    launch();
    ASSERT_TRUE(delegate->openFirstPanel());
    // Both counts are taken after launch, so what launch itself did is not held against the
    // termination.
    const int writes = platform.userDefaults.writeCount();
    const int samples = platform.calls(MetricID::cpu);

    delegate->applicationWillTerminate();
    EXPECT_EQ(VexaIntentRuntime::delegate(), nullptr);
    EXPECT_TRUE(platform.keys.hotKeys.empty());
    EXPECT_FALSE(delegate->panels()->itemID());
    EXPECT_TRUE(platform.bar.items().empty()) << "no status item remains";
    EXPECT_FALSE(platform.machine.observed());
    EXPECT_FALSE(platform.power.observed());
    // The link object still exists after termination, but it is stopped.
    EXPECT_FALSE(delegate->link()->started());
    // Ten seconds would be five frames if the scheduler were still running.
    platform.run(10);
    EXPECT_EQ(platform.calls(MetricID::cpu), samples) << "no more frames";
    EXPECT_EQ(platform.userDefaults.writeCount(), writes);
    EXPECT_FALSE(delegate->openFirstPanel());
}

TEST_F(AppDelegateTest, AShortcutReadingSamplesAfreshAndFailsWithoutAValue) {
    std::vector<AppDelegate::ShortcutReading> readings;
    auto record = [&](AppDelegate::ShortcutReading reading) { readings.push_back(reading); };
    // Before launch the answer comes during the call itself, as an error, so the caller is not
    // left waiting.
    delegate->readShortcutMetric(MetricPart::memoryUsed, {}, record);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].error, VexaIntentError::notReady);

    launch();
    platform.machine.beginPause("system");  // a reading ignores the pause
    delegate->readShortcutMetric(MetricPart::memoryUsed, {}, record);
    delegate->readShortcutMetric(MetricPart::batteryPercent, {}, record);
    // The readings need time to pass; both answers arrive in the order asked.
    platform.run(2);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[1].text, "8G");
    // The battery gives no value here. That is reported as an error without text, so a caller
    // cannot mistake it for a reading.
    EXPECT_EQ(readings[2].error, VexaIntentError::noReading);
    EXPECT_FALSE(readings[2].text);
}

TEST_F(AppDelegateTest, TheSettingsSessionRunsThePreviewAndFollowsTheReveals) {
    launch();
    const auto& settings = delegate->settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->selectedID(), item(0).id);
    // The session works on the delegate's own store, not a copy, so edits in the settings reach
    // the menu bar.
    EXPECT_EQ(&settings->store(), delegate->itemStore());

    auto window = std::make_shared<FakeSettingsWindow>();
    // Visible before it is attached, so the session finds a window in view and the preview starts.
    window->visible = true;
    settings->attachWindow(window);
    platform.run();
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::cpu, MetricID::memory, MetricID::network,
                                                      MetricID::disk, MetricID::battery, MetricID::gpu}))
        << "the preview samples every domain";
    platform.run(2);
    EXPECT_EQ(settings->previewFrame().cpu->totalUsage, platform.cpuUsage) << "frames reach the preview";
    {
        // The preview takes the frames the status items are drawn from (at most every 3 s): at
        // the stored two seconds, every other one.
        int told = 0;
        // The returned handle keeps the observer registered until the end of the block.
        const auto counting = settings->observe([&] { ++told; });
        // Frames come 2 s apart and the preview waits at least 3 s, so it takes one at every 4 s:
        // 12 seconds give three.
        for (int frame = 0; frame < 6; ++frame) platform.run(2);
        EXPECT_EQ(told, 3) << "six frames";
    }

    settings->setPage(MenuBarSettingsSession::Page::general);
    platform.run();
    // The window is still visible, but its page has no preview, so demand falls back to what the
    // items show.
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::cpu, MetricID::memory, MetricID::network}));

    // A reveal shows up in the session.
    const auto network = item(1);
    // Hidden by the user first; a reveal is recorded just for an item that was not showing
    // already.
    ASSERT_TRUE(delegate->statusItems()->setVisible(network.id, false, VisibilityOwner::user));
    platform.cpuUsage = 0.95;
    revealOnCPULoad(network.id, false);
    platform.run(2);
    EXPECT_EQ(settings->smartShown(), std::set<std::string>{network.id});

    // Opening the settings for an item opens its editor.
    const int activations = platform.activations;
    delegate->showSettings(network.id);
    // The session was left on the general page, so this also shows that the page changes along
    // with the editor.
    EXPECT_EQ(settings->page(), MenuBarSettingsSession::Page::menuBar);
    ASSERT_TRUE(settings->draft());
    EXPECT_EQ(settings->draft()->id, network.id);
    EXPECT_EQ(platform.activations, activations + 1);

    delegate->applicationWillTerminate();
    // The test still holds the window, so the session has to remove its observers itself and not
    // rely on the window going away.
    EXPECT_EQ(window->observers(), 0u);
    EXPECT_FALSE(settings->isPreviewActive());
}

TEST_F(AppDelegateTest, TheSettingsWindowIsMadeOnceAndBroughtForwardEachTime) {
    // A request before launch is dropped, not kept: launching afterwards opens no window.
    delegate->showSettings(std::nullopt);
    EXPECT_EQ(platform.settingsWindows.made, 0) << "no window before launch";
    launch();
    EXPECT_EQ(platform.settingsWindows.made, 0) << "no window before anyone asks for it";

    delegate->showSettings(std::nullopt);
    EXPECT_EQ(platform.settingsWindows.made, 1);
    EXPECT_EQ(platform.settingsWindows.broughtForward, 1);
    EXPECT_EQ(platform.settingsWindows.session, delegate->settings());
    EXPECT_NE(delegate->settingsWindow(), nullptr);

    // The tray's "Edit This Item…", the panel's Settings… and the window's own Ctrl+, all bring
    // the same window forward.
    delegate->statusItems()->onSettings(item(1).id);
    ASSERT_TRUE(delegate->settings()->draft());
    EXPECT_EQ(delegate->settings()->draft()->id, item(1).id);
    delegate->panels()->onSettings();
    platform.settingsWindows.showSettings();
    EXPECT_EQ(platform.settingsWindows.made, 1);
    // One request by the test and three through the callbacks make four, while the window was made
    // once.
    EXPECT_EQ(platform.settingsWindows.broughtForward, 4);

    // Once the delegate is gone, the window's Ctrl+, does nothing.
    auto showSettings = platform.settingsWindows.showSettings;
    delegate->applicationWillTerminate();
    delegate.reset();
    showSettings();
    EXPECT_EQ(platform.settingsWindows.broughtForward, 4);
}

}  // namespace
}  // namespace vexa
