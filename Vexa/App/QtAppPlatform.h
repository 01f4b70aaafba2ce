#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vexa/App/AppPlatform.h"

namespace vexa {

class QSettingsDefaults;
class QtStatusBar;
class QtMainPoster;
class QtPanelHost;
class QtScreens;
class QtWorkspace;
class X11HotKeyBackend;
class QtLifecycle;
class QtPowerState;
class LinuxLoginItemService;

/// This desktop's facilities, made once for the life of the process: the user's settings file,
/// the tray, the panel window, X11 hot keys, the desktop's notification server, logind and
/// power-profiles-daemon, and the machine's live samplers, each made when first asked for.
/// Needs a QApplication.
class QtAppPlatform final : public AppPlatform {
public:
    explicit QtAppPlatform(std::vector<std::string> arguments);
    ~QtAppPlatform() override;

    std::vector<std::string> arguments() override { return arguments_; }
    const char* environment(const char* name) override;
    Defaults& defaults() override;
    const Clock& clock() override;
    Locale locale() override { return locale_; }
    const BundleInfo& bundle() override;
    StatusBar& statusBar() override;
    StatusItemController::ImageMaker imageMaker() override;
    LoginItemService& loginItems() override;
    UpdaterFactory updaterFactory() override;
    MainPoster& mainPoster() override;
    PanelHost& panelHost() override;
    const Screens& screens() override;
    PanelController::ContentFactory panelContent() override;
    HotKeyBackend& hotKeys() override;
    SchedulerEnvironment schedulerEnvironment() override;
    LinkServiceEnvironment linkEnvironment() override;
    std::shared_ptr<UserNotifier> notifier() override;
    Lifecycle& lifecycle() override;
    PowerState& powerState() override;
    Workspace& workspace() override;
    std::unique_ptr<AppWindow> makeSettingsWindow(std::shared_ptr<MenuBarSettingsSession> session,
                                                  std::function<void()> showSettings) override;
    void activate() override;

private:
    std::vector<std::string> arguments_;
    Locale locale_;
    std::unique_ptr<QSettingsDefaults> defaults_;
    std::unique_ptr<QtStatusBar> statusBar_;
    std::unique_ptr<LoginItemService> loginItems_;
    std::shared_ptr<QtMainPoster> mainPoster_;
    std::unique_ptr<QtPanelHost> panelHost_;
    std::unique_ptr<QtScreens> screens_;
    std::unique_ptr<QtWorkspace> workspace_;
    std::unique_ptr<X11HotKeyBackend> hotKeys_;
    std::shared_ptr<UserNotifier> notifier_;
    std::unique_ptr<QtLifecycle> lifecycle_;
    std::unique_ptr<QtPowerState> powerState_;
};

}  // namespace vexa
