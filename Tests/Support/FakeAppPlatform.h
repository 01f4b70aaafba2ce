/*
 * Bundles the fakes into one platform that the tested code receives through the AppPlatform
 * overrides while the test works on the same objects through public members. Sampling work goes to
 * `queue` and its results to `poster`; run() moves both along. The link has its own queue and a
 * temporary root, which settleLink() and publishedItems() serve, but it shares the poster and the
 * clock with sampling. The samplers, windows and factories built here point back into this object,
 * so it has to outlive them.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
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
#include "Tests/Support/FakeStatusBar.h"
#include "Tests/Support/FakeUserNotifier.h"
#include "Tests/Support/FakeWorkspace.h"
#include "Tests/Support/ManualQueue.h"
#include "Tests/Support/ScriptedSamplers.h"
#include "Vexa/App/AppPlatform.h"

namespace vexa::testing {

using CPUScript = ScriptedSampler<MetricSampler<CPUSnapshot>>;
using MemoryScript = ScriptedSampler<MetricSampler<MemorySnapshot>>;
using NetworkScript = ScriptedSampler<MetricSampler<NetworkSnapshot>>;
using BatteryScript = ScriptedSampler<MetricSampler<BatterySnapshot>>;
using GPUScript = ScriptedSampler<MetricSampler<GPUSnapshot>>;

struct ScriptedProcesses final : ProcessSampling {
    // The parameter hides the member and is empty after the move, hence `this->log` for the count.
    // Only `created` is raised, with no matching step on destruction, and sampled() allows for
    // that.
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
    // Built from the pointer of `fakeClock`, which must therefore stay declared above it: members
    // are initialised in declaration order.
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
    // One log for each metric, shared with the samplers, so the counts can still be read after a
    // sampler is gone.
    std::map<MetricID, std::shared_ptr<SamplerLog>> logs;
    double cpuUsage = 0.42;
    /// The network sampler's download rate; none by default, as on a first sample.
    std::optional<double> downloadRate;
    int activations = 0;

    // The logs must exist before a sampler is made or sampled() runs, since both follow the
    // pointers. A metric left out here would get a null log from the `logs[id]` lookups.
    FakeAppPlatform() {
        for (auto id : {MetricID::cpu, MetricID::memory, MetricID::network, MetricID::disk, MetricID::battery,
                        MetricID::gpu, MetricID::processes})
            logs[id] = std::make_shared<SamplerLog>();
    }

    std::vector<std::string> arguments() override { return args; }
    // The pointer goes into the string held by `env`, so it is good only until that entry is
    // changed or erased. An unset name gives null, while a name set to an empty string gives a
    // non-null pointer.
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
        // Gives a null image for every model, so nothing is drawn.
        return [](const StatusRenderModel&) { return std::shared_ptr<const StatusImage>(); };
    }
    LoginItemService& loginItems() override { return login; }
    UpdaterFactory updaterFactory() override {
        // The factory itself can be called, but what it returns is null.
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

    /// The settings window: how often it was made and brought forward, and what its Ctrl+, does.
    struct SettingsWindows {
        // Counts calls to makeSettingsWindow(), not windows still open; destroying a window does
        // not lower it.
        int made = 0;
        int broughtForward = 0;
        // This and `showSettings` hold the arguments of the latest makeSettingsWindow() call. The
        // session is kept alive here even after its window is destroyed.
        std::shared_ptr<MenuBarSettingsSession> session;
        std::function<void()> showSettings;
    } settingsWindows;
    struct FakeWindow final : AppWindow {
        explicit FakeWindow(SettingsWindows& record) : record(record) {}
        void bringForward() override { ++record.broughtForward; }
        // Refers to the platform's own `settingsWindows`, so all windows add to the same counts.
        SettingsWindows& record;
    };
    std::unique_ptr<AppWindow> makeSettingsWindow(std::shared_ptr<MenuBarSettingsSession> session,
                                                  std::function<void()> showSettings) override {
        ++settingsWindows.made;
        settingsWindows.session = std::move(session);
        settingsWindows.showSettings = std::move(showSettings);
        return std::make_unique<FakeWindow>(settingsWindows);
    }

    SchedulerEnvironment schedulerEnvironment() override {
        SamplerFactory f;
        // The script reads `cpuUsage` and the clock when it is called, not when the sampler is
        // made. A test can thus change the load between two samples: 0.42 in the first, then
        // whatever was set before the second.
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
                // Fixed at half use: 8,000,000,000 of 16,000,000,000 bytes.
                s.total = 16'000'000'000;
                s.used = 8'000'000'000;
                return std::optional(s);
            });
        };
        f.network = [this](SerialQueue&) {
            return std::make_unique<NetworkScript>(MetricID::network, logs[MetricID::network], [this](int) {
                NetworkSnapshot s;
                s.timestamp = fakeClock->now();
                s.bytesInPerSecond = downloadRate;
                return std::optional(s);
            });
        };
        f.disk = [this] {
            // The disk, battery and GPU scripts return no snapshot, so these domains can be
            // sampled without producing a reading.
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
        // The same queue and poster that run() works on; with another pair, run() would not move
        // the sampling.
        return {queue, poster, fakeClock, f};
    }

    // The suite link: a temporary root, its own manual queue, an in-process notification center.
    ostrellink::testing::TempFolder linkRoot;
    // Separate from `queue`, so run() does not execute link work and settleLink() does not execute
    // sampling work. The clock is the same one.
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
        // The same folder that linkPaths() names, which is why publishedItems() finds what is
        // written under this root.
        e.variables = {{"OSTRELLINK_ROOT", linkRoot.path().string()}};
        e.version = "2.0";
        e.pid = 99;
        return e;
    }
    ostrellink::LinkPaths linkPaths() const { return {linkRoot.path()}; }
    /// Runs the link's queue and the main thread until both are idle.
    void settleLink() {
        // A block drained on the main thread may queue more link work, so the pair repeats until a
        // drain runs nothing. If the first drain returns 2, the queue runs again; a following 0
        // ends the loop. Because the poster is shared, sampling results waiting there are
        // delivered too.
        do {
            linkQueue->runUntilIdle();
        } while (poster->drain() > 0);
    }
    std::optional<ostrellink::VexaItemsDocument> publishedItems() const {
        const auto bytes = ostrellink::LinkFile::read(linkPaths().vexaItems());
        // No bytes to read means nullopt rather than a decoding attempt.
        if (!bytes) return std::nullopt;
        return ostrellink::LinkJSON::decoder().decode<ostrellink::VexaItemsDocument>(*bytes);
    }

    /// Lets sampling run for `seconds` and hands every frame to the main thread.
    void run(double seconds = 0) {
        // Work already queued runs and is delivered first, so whatever the main thread schedules
        // in response is in place before time moves. The last drain delivers what the advance
        // produced. With 0 seconds the clock stays put. Unlike settleLink() this does not loop:
        // work queued by the last drain waits for the next call.
        queue->runUntilIdle();
        poster->drain();
        if (seconds > 0) queue->advance(seconds);
        poster->drain();
    }
    /// The domains that have a sampler now.
    std::set<MetricID> sampled() const {
        std::set<MetricID> alive;
        // Processes are judged by `created`, because ScriptedProcesses does not maintain `alive`.
        // Once made, that domain therefore stays in the set even after its sampler is destroyed.
        for (const auto& [id, log] : logs)
            if (id == MetricID::processes ? log->created > 0 : log->alive > 0) alive.insert(id);
        return alive;
    }
    int calls(MetricID id) { return logs[id]->calls; }
};

}  // namespace vexa::testing
