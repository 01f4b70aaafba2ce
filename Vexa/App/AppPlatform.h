#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vexa/Link/LinkService.h"
#include "Vexa/MetricsEngine/Scheduler.h"
#include "Vexa/Panels/PanelController.h"
#include "Vexa/Platform/BundleInfo.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/Defaults.h"
#include "Vexa/Platform/HotKeyBackend.h"
#include "Vexa/Platform/Lifecycle.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/LoginItemService.h"
#include "Vexa/Platform/PanelHost.h"
#include "Vexa/Platform/PowerState.h"
#include "Vexa/Platform/Screens.h"
#include "Vexa/Platform/StatusBar.h"
#include "Vexa/Platform/Updater.h"
#include "Vexa/Platform/UserNotifier.h"
#include "Vexa/Platform/Workspace.h"
#include "Vexa/StatusItems/StatusItemController.h"

namespace vexa {

class MenuBarSettingsSession;

/// A window of the application's own, made by the platform's view code.
class AppWindow {
public:
    virtual ~AppWindow() = default;
    /// Shows the window (centred on the screen the first time), raises it and gives it the
    /// keyboard; a minimised window is restored.
    virtual void bringForward() = 0;
};

/// Everything the application delegate takes from the desktop and the machine. The program
/// builds the real ones; tests hand in fakes. Each accessor returns the same object every time,
/// and every object lives as long as the platform.
class AppPlatform {
public:
    virtual ~AppPlatform() = default;

    /// The process's arguments, its path first.
    virtual std::vector<std::string> arguments() = 0;
    /// The value of an environment variable, or null (as getenv).
    virtual const char* environment(const char* name) = 0;

    /// The user's standard defaults.
    virtual Defaults& defaults() = 0;
    virtual const Clock& clock() = 0;
    virtual Locale locale() = 0;
    virtual const BundleInfo& bundle() = 0;

    virtual StatusBar& statusBar() = 0;
    virtual StatusItemController::ImageMaker imageMaker() = 0;

    virtual LoginItemService& loginItems() = 0;
    virtual UpdaterFactory updaterFactory() = 0;
    virtual MainPoster& mainPoster() = 0;

    virtual PanelHost& panelHost() = 0;
    virtual const Screens& screens() = 0;
    virtual PanelController::ContentFactory panelContent() = 0;
    virtual HotKeyBackend& hotKeys() = 0;

    /// What the scheduler samples on; asked once, at launch.
    virtual SchedulerEnvironment schedulerEnvironment() = 0;
    /// What the suite link runs on; asked once, at launch, unless the link is switched off.
    virtual LinkServiceEnvironment linkEnvironment() = 0;

    /// The desktop's notification service.
    virtual std::shared_ptr<UserNotifier> notifier() = 0;
    virtual Lifecycle& lifecycle() = 0;
    virtual PowerState& powerState() = 0;

    /// The desktop's installed applications.
    virtual Workspace& workspace() = 0;

    /// The settings window around the settings view on `session`, hidden until brought forward;
    /// `showSettings` is what Ctrl+, in it does. Asked at most once per process.
    virtual std::unique_ptr<AppWindow> makeSettingsWindow(std::shared_ptr<MenuBarSettingsSession> session,
                                                          std::function<void()> showSettings) = 0;

    /// Brings the application's windows forward.
    virtual void activate() = 0;
};

}  // namespace vexa
