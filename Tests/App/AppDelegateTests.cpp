#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OstrelLink/SubscriptionDocument.h"
#include "Tests/Link/LinkHarness.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/FakeHotKeyBackend.h"
#include "Tests/Support/FakeLifecycle.h"
#include "Tests/Support/FakeLoginItemService.h"
#include "Tests/Support/FakePanelHost.h"
#include "Tests/Support/FakePowerState.h"
#include "Tests/Support/FakeScreens.h"
#include "Tests/Support/FakeSettingsWindow.h"
#include "Tests/Support/FakeStatusBar.h"
#include "Tests/Support/FakeUserNotifier.h"
#include "Tests/Support/FakeWorkspace.h"
#include "Tests/Support/ManualQueue.h"
#include "Tests/Support/ScriptedSamplers.h"
#include "Vexa/App/AppDelegate.h"
#include "Vexa/Settings/MenuBarItemStore.h"

namespace vexa {
namespace {

using namespace vexa::testing;
namespace fs = std::filesystem;

using CPUScript = ScriptedSampler<MetricSampler<CPUSnapshot>>;
using MemoryScript = ScriptedSampler<MetricSampler<MemorySnapshot>>;
using NetworkScript = ScriptedSampler<MetricSampler<NetworkSnapshot>>;
using BatteryScript = ScriptedSampler<MetricSampler<BatterySnapshot>>;
using GPUScript = ScriptedSampler<MetricSampler<GPUSnapshot>>;

struct ScriptedProcesses final : ProcessSampling {
    explicit ScriptedProcesses(std::shared_ptr<SamplerLog> log) : log(std::move(log)) { ++this->log->created; }
    ProcessSnapshot sample() override {
        ++log->calls;
        return {};
    }
    std::shared_ptr<SamplerLog> log;
};

/// The desktop and the machine as the delegate sees them, every part scripted. The samplers say
/// by their logs which domains are being sampled.
class FakeAppPlatform final : public AppPlatform {
public:
    std::vector<std::string> args{"/usr/bin/meridune"};
    std::map<std::string, std::string> env;
    FakeDefaults userDefaults;
    std::shared_ptr<FakeClock> fakeClock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(fakeClock.get());
    std::shared_ptr<ManualMainPoster> poster = std::make_shared<ManualMainPoster>();
    FakeStatusBar bar;
    FakeLoginItemService login;
    FakePanelHost host;
    FakeScreens displays = FakeScreens::single();
    FakeHotKeyBackend keys;
    std::shared_ptr<FakeUserNotifier> userNotifier = std::make_shared<FakeUserNotifier>();
    FakeLifecycle machine;
    FakePowerState power;
    FakeWorkspace apps;
    BundleInfo info;
    std::map<MetricID, std::shared_ptr<SamplerLog>> logs;
    double cpuUsage = 0.42;
    int activations = 0;

    FakeAppPlatform() {
        for (auto id : {MetricID::cpu, MetricID::memory, MetricID::network, MetricID::disk, MetricID::battery,
                        MetricID::gpu, MetricID::processes})
            logs[id] = std::make_shared<SamplerLog>();
    }

    std::vector<std::string> arguments() override { return args; }
    const char* environment(const char* name) override {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    }
    Defaults& defaults() override { return userDefaults; }
    const Clock& clock() override { return *fakeClock; }
    Locale locale() override { return {}; }
    const BundleInfo& bundle() override { return info; }
    StatusBar& statusBar() override { return bar; }
    StatusItemController::ImageMaker imageMaker() override {
        return [](const StatusRenderModel&) { return std::shared_ptr<const StatusImage>(); };
    }
    LoginItemService& loginItems() override { return login; }
    UpdaterFactory updaterFactory() override {
        return [] { return nullptr; };
    }
    MainPoster& mainPoster() override { return *poster; }
    PanelHost& panelHost() override { return host; }
    const Screens& screens() override { return displays; }
    PanelController::ContentFactory panelContent() override {
        return [](PanelModel&, double, VexaTheme, std::function<void()>) { return std::make_unique<PanelContent>(); };
    }
    HotKeyBackend& hotKeys() override { return keys; }
    std::shared_ptr<UserNotifier> notifier() override { return userNotifier; }
    Lifecycle& lifecycle() override { return machine; }
    PowerState& powerState() override { return power; }
    Workspace& workspace() override { return apps; }
    void activate() override { ++activations; }

    SchedulerEnvironment schedulerEnvironment() override {
        SamplerFactory f;
        f.cpu = [this] {
            return std::make_unique<CPUScript>(MetricID::cpu, logs[MetricID::cpu], [this](int) {
                CPUSnapshot s;
                s.timestamp = fakeClock->now();
                s.totalUsage = cpuUsage;
                return std::optional(s);
            });
        };
        f.memory = [this] {
            return std::make_unique<MemoryScript>(MetricID::memory, logs[MetricID::memory], [this](int) {
                MemorySnapshot s;
                s.timestamp = fakeClock->now();
                s.total = 16'000'000'000;
                s.used = 8'000'000'000;
                return std::optional(s);
            });
        };
        f.network = [this](SerialQueue&) {
            return std::make_unique<NetworkScript>(MetricID::network, logs[MetricID::network], [this](int) {
                NetworkSnapshot s;
                s.timestamp = fakeClock->now();
                return std::optional(s);
            });
        };
        f.disk = [this] {
            return std::make_unique<ScriptedDiskSampler>(MetricID::disk, logs[MetricID::disk],
                                                         [](int) { return std::optional<DiskSnapshot>(); });
        };
        f.battery = [this] {
            return std::make_unique<BatteryScript>(MetricID::battery, logs[MetricID::battery],
                                                   [](int) { return std::optional<BatterySnapshot>(); });
        };
        f.gpu = [this] {
            return std::make_unique<GPUScript>(MetricID::gpu, logs[MetricID::gpu],
                                               [](int) { return std::optional<GPUSnapshot>(); });
        };
        f.processes = [this] { return std::make_unique<ScriptedProcesses>(logs[MetricID::processes]); };
        return {queue, poster, fakeClock, f};
    }

    // The suite link: a temporary root, its own manual queue, an in-process notification center.
    ostrellink::testing::TempFolder linkRoot;
    std::shared_ptr<ManualQueue> linkQueue = std::make_shared<ManualQueue>(fakeClock.get());
    std::shared_ptr<ostrellink::testing::FakeNotificationCenter> linkCenter =
        std::make_shared<ostrellink::testing::FakeNotificationCenter>();
    std::shared_ptr<ostrellink::testing::ManualLinkTimer> linkTimer =
        std::make_shared<ostrellink::testing::ManualLinkTimer>();
    int linkEnvironments = 0;

    LinkServiceEnvironment linkEnvironment() override {
        ++linkEnvironments;
        LinkServiceEnvironment e;
        e.queue = linkQueue;
        e.mainPoster = poster;
        e.mainThread = std::make_shared<InlineMainThreadGate>();
        e.clock = fakeClock;
        e.notifications = linkCenter;
        e.timer = linkTimer;
        e.variables = {{"OSTRELLINK_ROOT", linkRoot.path().string()}};
        e.version = "2.0";
        e.pid = 99;
        return e;
    }
    ostrellink::LinkPaths linkPaths() const { return {linkRoot.path()}; }
    /// Runs the link's queue and the main thread until both are idle.
    void settleLink() {
        do {
            linkQueue->runUntilIdle();
        } while (poster->drain() > 0);
    }
    std::optional<ostrellink::VexaItemsDocument> publishedItems() const {
        const auto bytes = ostrellink::LinkFile::read(linkPaths().vexaItems());
        if (!bytes) return std::nullopt;
        return ostrellink::LinkJSON::decoder().decode<ostrellink::VexaItemsDocument>(*bytes);
    }

    /// Lets sampling run for `seconds` and hands every frame to the main thread.
    void run(double seconds = 0) {
        queue->runUntilIdle();
        poster->drain();
        if (seconds > 0) queue->advance(seconds);
        poster->drain();
    }
    /// The domains that have a sampler now.
    std::set<MetricID> sampled() const {
        std::set<MetricID> alive;
        for (const auto& [id, log] : logs)
            if (id == MetricID::processes ? log->created > 0 : log->alive > 0) alive.insert(id);
        return alive;
    }
    int calls(MetricID id) { return logs[id]->calls; }
};

struct AppDelegateTest : ::testing::Test {
    FakeAppPlatform platform;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>(platform);

    void launch() {
        delegate->applicationDidFinishLaunching();
        platform.run();
    }
    const MenuBarItemConfig& item(std::size_t index) { return delegate->itemStore()->items().at(index); }
    FakeStatusItem* statusItem(const std::string& id) {
        return platform.bar.item(StatusItemController::autosaveName(id));
    }
};

TEST_F(AppDelegateTest, InsideAUnitTestHostLaunchCreatesNothing) {
    for (const auto* variable : {"XCTestConfigurationFilePath", "XCTestSessionIdentifier"}) {
        FakeAppPlatform host;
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
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::cpu, MetricID::memory, MetricID::network}));
    EXPECT_EQ(platform.calls(MetricID::cpu), 1) << "the first sample is taken at once";
    EXPECT_EQ(VexaIntentRuntime::delegate(), delegate);
    EXPECT_TRUE(platform.machine.observed());
    EXPECT_TRUE(platform.power.observed());
    EXPECT_TRUE(platform.userNotifier->delegate.lock()) << "the Smart Reveal notifier presents notifications";

    platform.run(2);
    EXPECT_EQ(platform.calls(MetricID::cpu), 2) << "the stored interval is two seconds";
    EXPECT_GT(delegate->history()->series(MetricHistory::Key::cpuUsage).count(), 0u) << "frames reach the history";
}

TEST_F(AppDelegateTest, LaunchArgumentsChangeOnlyThisRun) {
    platform.userDefaults.seed("vexa.settings.theme", std::string("graphite"));
    platform.args = {"/usr/bin/meridune", "-VexaVisibleItems", "gpu,bogus,gpu", "-VexaInterval", "5"};
    launch();
    ASSERT_FALSE(delegate->itemStore()->items().empty());
    EXPECT_EQ(item(0).metricIDs(), std::vector<MetricID>{MetricID::gpu}) << "unknown names are dropped";
    EXPECT_EQ(delegate->general()->theme(), VexaTheme::cobalt) << "preferences are not read for such a run";
    EXPECT_EQ(platform.userDefaults.writeCount(), 0);
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::gpu}));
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
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::cpu, MetricID::memory}));

    ASSERT_TRUE(delegate->statusItems()->openPanel(combined.id));
    platform.run();
    EXPECT_TRUE(platform.sampled().contains(MetricID::processes)) << "a CPU or memory panel lists processes";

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
    delegate->smartReveal()->removeTarget(network.id);
    platform.run();
    EXPECT_FALSE(platform.sampled().contains(MetricID::battery));
}

TEST_F(AppDelegateTest, ARuleRevealsAHiddenItemAndNotifiesWithItsName) {
    launch();
    const auto network = item(1);
    ASSERT_TRUE(delegate->statusItems()->setVisible(network.id, false, VisibilityOwner::user));
    ASSERT_FALSE(statusItem(network.id)->isVisible());
    platform.cpuUsage = 0.95;
    delegate->smartReveal()->save({SmartRevealRule{.id = UUID::random(),
                                                   .targetID = network.id,
                                                   .trigger = SmartRevealTrigger::cpuLoad,
                                                   .threshold = 80,
                                                   .hold = 0,
                                                   .recovery = 0,
                                                   .enabled = true,
                                                   .notify = true}});
    platform.run(2);
    EXPECT_TRUE(statusItem(network.id)->isVisible());
    ASSERT_EQ(platform.userNotifier->added.size(), 1u);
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
    platform.machine.beginPause("system");
    EXPECT_EQ(delegate->pauses(), (std::set<std::string>{"screens", "system"}));
    platform.run(10);
    EXPECT_EQ(platform.calls(MetricID::memory), before);

    platform.machine.endPause("system");
    platform.run(10);
    EXPECT_EQ(platform.calls(MetricID::memory), before) << "the displays still sleep";

    platform.machine.endPause("screens");
    platform.run();
    EXPECT_EQ(platform.calls(MetricID::memory), before + 1) << "the end of the last pause samples at once";

    platform.machine.endPause("session");
    platform.run();
    EXPECT_EQ(platform.calls(MetricID::memory), before + 2) << "an end without a begin samples at once too";
}

TEST_F(AppDelegateTest, URLsWaitForLaunchAndAreActedOnInOrder) {
    const auto document = *encodeMenuBarItemsDocument({MenuBarItemConfig{.id = "mbi-combined",
                                                                         .name = "",
                                                                         .metrics = {MetricPart::cpuTotal},
                                                                         .display = MenuBarDisplay::text,
                                                                         .layout = MenuBarLayout::inline_,
                                                                         .visible = true}});
    platform.userDefaults.seed(std::string(MenuBarItemStore::documentKey),
                               Defaults::Data(document.begin(), document.end()));
    delegate->applicationOpenURLs({"vexa://hide/mbi-combined", "vexa://nonsense", "vexa://show/mbi-unknown"});
    EXPECT_EQ(delegate->pendingURLs().size(), 3u);
    launch();
    EXPECT_TRUE(delegate->pendingURLs().empty());
    const auto combined = item(0);
    ASSERT_EQ(combined.id, "mbi-combined");
    EXPECT_FALSE(combined.visible) << "a hide by URL is the user's and is stored";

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
    platform.keys.press(platform.keys.hotKeys.begin()->first);
    EXPECT_EQ(delegate->panels()->itemID(), item(0).id);

    platform.keys.failRegister = true;
    delegate->general()->setShortcutEnabled(false);
    delegate->general()->setShortcutEnabled(true);
    EXPECT_TRUE(delegate->general()->shortcutUnavailable()) << "a failed registration marks the shortcut unavailable";
}

TEST_F(AppDelegateTest, TheLinkStartsAtLaunchAndPublishesEveryChangeOfTheItems) {
    launch();
    ASSERT_NE(delegate->link(), nullptr);
    platform.settleLink();
    ASSERT_TRUE(platform.publishedItems());
    EXPECT_EQ(platform.publishedItems()->items.size(), 2u);
    EXPECT_TRUE(fs::exists(platform.linkPaths().presence(ostrellink::AppID::vexa)));

    ASSERT_TRUE(delegate->statusItems()->setVisible(item(1).id, false, VisibilityOwner::user));
    platform.settleLink();
    EXPECT_FALSE(platform.publishedItems()->items[1].visible);
}

TEST_F(AppDelegateTest, ASiblingsLiveSubscriptionSamplesEveryConfiguredItem) {
    launch();
    ASSERT_TRUE(delegate->statusItems()->setVisible(item(1).id, false, VisibilityOwner::user));
    platform.settleLink();
    platform.run();
    ASSERT_FALSE(platform.sampled().contains(MetricID::network));

    const auto paths = platform.linkPaths();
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

    platform.run(2);
    platform.settleLink();
    EXPECT_TRUE(fs::exists(paths.vexaLive())) << "frames reach the link";
}

TEST_F(AppDelegateTest, TheLinkCanBeSwitchedOffForARun) {
    platform.args = {"/usr/bin/meridune", "-VexaLinkDisabled", "yes"};
    launch();
    EXPECT_EQ(delegate->link(), nullptr);
    EXPECT_EQ(platform.linkEnvironments, 0);
    platform.settleLink();
    EXPECT_FALSE(fs::exists(platform.linkPaths().versionRoot()));
}

TEST_F(AppDelegateTest, TerminationStopsEverythingAndWritesNothing) {
    platform.userDefaults.seed("vexa.settings.panelShortcut", true);
    launch();
    ASSERT_TRUE(delegate->openFirstPanel());
    const int writes = platform.userDefaults.writeCount();
    const int samples = platform.calls(MetricID::cpu);

    delegate->applicationWillTerminate();
    EXPECT_EQ(VexaIntentRuntime::delegate(), nullptr);
    EXPECT_TRUE(platform.keys.hotKeys.empty());
    EXPECT_FALSE(delegate->panels()->itemID());
    EXPECT_TRUE(platform.bar.items().empty()) << "no status item remains";
    EXPECT_FALSE(platform.machine.observed());
    EXPECT_FALSE(platform.power.observed());
    EXPECT_FALSE(delegate->link()->started());
    platform.run(10);
    EXPECT_EQ(platform.calls(MetricID::cpu), samples) << "no more frames";
    EXPECT_EQ(platform.userDefaults.writeCount(), writes);
    EXPECT_FALSE(delegate->openFirstPanel());
}

TEST_F(AppDelegateTest, AShortcutReadingSamplesAfreshAndFailsWithoutAValue) {
    std::vector<AppDelegate::ShortcutReading> readings;
    auto record = [&](AppDelegate::ShortcutReading reading) { readings.push_back(reading); };
    delegate->readShortcutMetric(MetricPart::memoryUsed, {}, record);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].error, VexaIntentError::notReady);

    launch();
    platform.machine.beginPause("system");  // a reading ignores the pause
    delegate->readShortcutMetric(MetricPart::memoryUsed, {}, record);
    delegate->readShortcutMetric(MetricPart::batteryPercent, {}, record);
    platform.run(2);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[1].text, "8G");
    EXPECT_EQ(readings[2].error, VexaIntentError::noReading);
    EXPECT_FALSE(readings[2].text);
}

TEST_F(AppDelegateTest, TheSettingsSessionRunsThePreviewAndFollowsTheReveals) {
    launch();
    const auto& settings = delegate->settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->selectedID(), item(0).id);
    EXPECT_EQ(&settings->store(), delegate->itemStore());

    auto window = std::make_shared<FakeSettingsWindow>();
    window->visible = true;
    settings->attachWindow(window);
    platform.run();
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::cpu, MetricID::memory, MetricID::network,
                                                      MetricID::disk, MetricID::battery, MetricID::gpu}))
        << "the preview samples every domain";
    platform.run(2);
    EXPECT_EQ(settings->previewFrame().cpu->totalUsage, platform.cpuUsage) << "frames reach the preview";

    settings->setPage(MenuBarSettingsSession::Page::general);
    platform.run();
    EXPECT_EQ(platform.sampled(), (std::set<MetricID>{MetricID::cpu, MetricID::memory, MetricID::network}));

    // A reveal shows up in the session.
    const auto network = item(1);
    ASSERT_TRUE(delegate->statusItems()->setVisible(network.id, false, VisibilityOwner::user));
    platform.cpuUsage = 0.95;
    delegate->smartReveal()->save({SmartRevealRule{.id = UUID::random(),
                                                   .targetID = network.id,
                                                   .trigger = SmartRevealTrigger::cpuLoad,
                                                   .threshold = 80,
                                                   .hold = 0,
                                                   .recovery = 0,
                                                   .enabled = true,
                                                   .notify = false}});
    platform.run(2);
    EXPECT_EQ(settings->smartShown(), std::set<std::string>{network.id});

    // Opening the settings for an item opens its editor.
    const int activations = platform.activations;
    delegate->showSettings(network.id);
    EXPECT_EQ(settings->page(), MenuBarSettingsSession::Page::menuBar);
    ASSERT_TRUE(settings->draft());
    EXPECT_EQ(settings->draft()->id, network.id);
    EXPECT_EQ(platform.activations, activations + 1);

    delegate->applicationWillTerminate();
    EXPECT_EQ(window->observers(), 0u);
    EXPECT_FALSE(settings->isPreviewActive());
}

}  // namespace
}  // namespace vexa
