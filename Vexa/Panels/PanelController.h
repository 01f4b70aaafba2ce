#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/Panels/PanelModel.h"
#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/PanelHost.h"
#include "Vexa/Platform/Screens.h"
#include "Vexa/Platform/StatusBar.h"
#include "Vexa/Preferences/VexaTheme.h"

namespace vexa {

/// Shows the detail panel of one menu-bar item under its status button, switches it to another
/// item, toggles it on a repeated click and closes it. Owns the panel model for the life of the
/// process. Constructing it shows nothing. Main thread only.
class PanelController {
public:
    /// Builds the panel's content over the model: the height the content may take, the theme read
    /// when the panel opens, and the action of the footer's settings button.
    using ContentFactory = std::function<std::unique_ptr<PanelContent>(
        PanelModel& model, double maximumHeight, VexaTheme theme, std::function<void()> onSettings)>;

    /// `host`, `screens` and `clock` must outlive the controller.
    PanelController(std::shared_ptr<const MetricHistory> history, const Clock& clock, PanelHost& host,
                    const Screens& screens, ContentFactory makeContent);
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;
    ~PanelController();

    PanelModel& model() { return model_; }
    const PanelModel& model() const { return model_; }
    /// The item whose panel is shown, present exactly while a panel is.
    const std::optional<std::string>& itemID() const { return itemID_; }
    /// Where the panel hangs when the tray gave no button frame; present only while it does.
    const std::optional<ScreenRect>& fallbackAnchor() const { return fallbackAnchor_; }

    /// Opens the settings window; called after the panel's settings button closed the panel.
    std::function<void()> onSettings;
    /// The current theme, read once each time a new panel window is built.
    std::function<VexaTheme()> theme = [] { return VexaTheme::cobalt; };

    /// Shows `item`'s panel under `anchor`; `toggle` is true for a click on that button. A click
    /// on the shown item closes it; a request without a click for another item switches the shown
    /// panel in place. True when the panel is shown (or was just toggled closed), false when none
    /// could be shown: no parts, no place to hang it, or the window did not show.
    bool open(const MenuBarItemConfig& item, StatusButton* anchor, bool toggle);
    /// Closes whatever panel is shown; harmless when none is.
    void close();

private:
    void didClose(PanelWindow& window);
    void finishClose();
    std::optional<ScreenRect> anchorRect(StatusButton* button, bool fromClick);

    PanelModel model_;
    PanelHost& host_;
    const Screens& screens_;
    ContentFactory makeContent_;
    std::unique_ptr<PanelWindow> window_;
    std::optional<ScreenRect> fallbackAnchor_;
    std::optional<std::string> itemID_;
    Lifetime lifetime_;
};

}  // namespace vexa
