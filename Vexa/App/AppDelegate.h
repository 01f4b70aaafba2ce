#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Vexa/App/AppPlatform.h"
#include "Vexa/App/ApplicationDelegate.h"
#include "Vexa/App/PanelHotKey.h"
#include "Vexa/App/VexaIntentRuntime.h"
#include "Vexa/Link/LinkService.h"
#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/MetricsEngine/History/MetricHistory.h"
#include "Vexa/MetricsEngine/Scheduler.h"
#include "Vexa/Panels/PanelController.h"
#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Preferences/GeneralPreferences.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/SmartReveal/SmartRevealStore.h"
#include "Vexa/StatusItems/StatusItemController.h"
#include "Vexa/Updates/VexaUpdateService.h"

namespace vexa {

/// The composition root: at launch it creates every long-lived object of the process, wires them
/// to each other through callbacks, computes what must be sampled and starts sampling; it fans
/// each frame out, follows the machine's pauses, obeys the app's own URLs and shuts everything
/// down at termination. Main thread only. Always owned by a `std::shared_ptr`, so the system
/// actions can hold it weakly.
class AppDelegate final : public ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    /// Creates the metric history and nothing else.
    explicit AppDelegate(AppPlatform& platform);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// The launch sequence; does nothing at all inside a unit-test host.
    void applicationDidFinishLaunching() override;
    /// Acts on the URLs, or keeps them until launch has finished.
    void applicationOpenURLs(const std::vector<std::string>& urls) override;
    /// Opening the application again while it runs: opens the settings window. Always false.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    /// Shuts everything down in order; nothing is written.
    void applicationWillTerminate() override;

    /// Recomputes the sampling demand from every source and hands it to the scheduler.
    void syncDemand();
    /// Opens the settings window, editing the given item: the editor opens on it in the session.
    /// The window is made the first time and kept; later calls bring it forward again.
    void showSettings(const std::optional<std::string>& editing);
    /// Gives the open panel the Smart Reveal reason of its item.
    void refreshPanelRevealReason();
    /// Opens the first stored item's panel.
    bool openFirstPanel();

    /// The reading of one part as text, sampled afresh (also while sampling is paused): the text,
    /// or the reason there is none. Completes later on the main thread; a cancelled reading
    /// completes with neither.
    struct ShortcutReading {
        std::optional<std::string> text;
        std::optional<VexaIntentError> error;
    };
    void readShortcutMetric(MetricPart part, std::stop_token cancel, std::function<void(ShortcutReading)> completion);

    // The long-lived objects, present from launch on (none before it and in a unit-test host).
    const std::shared_ptr<MetricHistory>& history() const { return history_; }
    StatusItemController* statusItems() const { return statusItems_.get(); }
    SmartRevealStore* smartReveal() const { return smartReveal_.get(); }
    GeneralPreferences* general() const { return general_.get(); }
    MenuBarItemStore* itemStore() const { return store_.get(); }
    PanelController* panels() const { return panels_.get(); }
    PanelHotKey* panelHotKey() const { return panelHotKey_.get(); }
    Scheduler* scheduler() const { return scheduler_.get(); }
    VexaUpdateService* updates() const { return updates_.get(); }
    /// The suite link; none when switched off for this run.
    LinkService* link() const { return link_.get(); }
    /// The settings window's model.
    const std::shared_ptr<MenuBarSettingsSession>& settings() const { return settings_; }
    /// The settings window, once it was first asked for.
    AppWindow* settingsWindow() const { return settingsWindow_.get(); }
    const std::set<std::string>& pauses() const { return pauses_; }
    const std::vector<std::string>& pendingURLs() const { return pendingURLs_; }

private:
    void handleFrame(const MetricsFrame& frame);
    void observeLifecycle();
    void beginPause(const std::string& reason);
    void endPause(const std::string& reason);
    void act(const std::string& url);

    AppPlatform& platform_;

    // In the order they are created at launch.
    std::vector<std::string> pendingURLs_;
    std::set<std::string> pauses_;
    MetricIDSet linkDemand_;
    std::shared_ptr<MetricHistory> history_;
    std::shared_ptr<GeneralPreferences> general_;
    std::shared_ptr<MenuBarItemStore> store_;
    std::shared_ptr<StatusItemController> statusItems_;
    std::shared_ptr<SmartRevealStore> smartReveal_;
    std::shared_ptr<VexaUpdateService> updates_;
    std::shared_ptr<MenuBarSettingsSession> settings_;
    // After the session, so the window and its view go first.
    std::unique_ptr<AppWindow> settingsWindow_;
    std::unique_ptr<PanelController> panels_;
    std::unique_ptr<Scheduler> scheduler_;
    std::shared_ptr<PanelHotKey> panelHotKey_;
    std::unique_ptr<LinkService> link_;
    std::vector<Observation> lifecycleObservers_;
    std::optional<Observation> powerObserver_;
    Observation panelDemandObservation_;
    bool launched_ = false;
    bool terminated_ = false;

    // Last, so that callbacks handed out go quiet before anything else is torn down.
    Lifetime lifetime_;
};

}  // namespace vexa
