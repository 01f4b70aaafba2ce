#pragma once

#include <functional>
#include <memory>

#include "Vexa/App/AppPlatform.h"
#include "Vexa/Platform/BundleInfo.h"
#include "Vexa/Platform/Workspace.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"

class QWidget;

namespace vexa {

/// The settings window: a plain top-level window (not a dialog, which Escape would close) titled
/// "Meridune Settings" whose client area is the settings view, fixed at 744 × 584, with close and
/// minimise buttons. Closing hides it; it is kept for the next time. Ctrl+, in it asks for the
/// settings again, like the tray's "Settings…".
class AppSettingsWindow final : public AppWindow {
public:
    AppSettingsWindow(std::shared_ptr<MenuBarSettingsSession> session, Workspace& workspace, const BundleInfo& bundle,
                      std::function<void()> showSettings);
    ~AppSettingsWindow() override;

    /// Shows the window, centred on the screen the first time, raises it and gives it the keyboard.
    void bringForward() override;

    QWidget& widget() const { return *window_; }

private:
    std::unique_ptr<QWidget> window_;
    bool placed_ = false;
};

}  // namespace vexa
