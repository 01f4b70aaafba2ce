#pragma once

#include <functional>
#include <string_view>

#include "Vexa/Platform/Defaults.h"
#include "Vexa/Platform/LoginItemService.h"
#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Preferences/SamplingInterval.h"
#include "Vexa/Preferences/VexaTheme.h"

namespace vexa {

/// The settings of the settings window's General page: theme, sampling interval, login item and
/// panel shortcut, with the status flags the page shows. Main thread only.
///
/// Theme, interval and shortcut setting persist in the user's defaults; the login item lives in
/// the system and is never stored here. Observers are told after any property changes value (an
/// assignment of the current value tells nobody); they read the properties they show.
class GeneralPreferences {
public:
    static constexpr std::string_view themeKey = "vexa.settings.theme";
    static constexpr std::string_view intervalKey = "vexa.settings.interval";
    static constexpr std::string_view shortcutKey = "vexa.settings.panelShortcut";

    /// Reads the three settings from `defaults`; without a store (null) nothing is ever read or
    /// written and the settings start as cobalt, two seconds and off. Calls no callback and does
    /// not read the login status.
    GeneralPreferences(Defaults* defaults, LoginItemService& loginService);

    GeneralPreferences(const GeneralPreferences&) = delete;
    GeneralPreferences& operator=(const GeneralPreferences&) = delete;

    Defaults* defaults() const { return defaults_; }
    LoginItemService& loginService() const { return loginService_; }

    /// Reconfigures sampling; installed by the delegate.
    std::function<void(SamplingInterval)> onIntervalChange;
    /// Turns the panel hot key on or off; the result says whether it is now in that state.
    std::function<bool(bool)> onShortcutChange;

    VexaTheme theme() const { return theme_; }
    /// Writes the stored theme on every assignment, even of the current one.
    void setTheme(VexaTheme theme);

    SamplingInterval interval() const { return interval_; }
    /// A different interval is kept, announced, written and then handed to `onIntervalChange`;
    /// the current one changes nothing.
    void setInterval(SamplingInterval interval);

    /// The login item is registered (enabled or awaiting approval).
    bool opensAtLogin() const { return opensAtLogin_; }
    bool loginNeedsApproval() const { return loginNeedsApproval_; }
    void setLoginNeedsApproval(bool value);
    /// The last register or unregister request failed; the settings window clears it.
    bool loginChangeFailed() const { return loginChangeFailed_; }
    void setLoginChangeFailed(bool value);
    /// The user wants the panel shortcut.
    bool shortcutEnabled() const { return shortcutEnabled_; }
    /// The shortcut is wanted but could not be registered.
    bool shortcutUnavailable() const { return shortcutUnavailable_; }
    void setShortcutUnavailable(bool value);

    /// Reads the login item's status from the system.
    void refreshLoginStatus();
    /// Registers or unregisters the login item; a failure sets `loginChangeFailed`. Either way the
    /// flags then show what the system reports, not what was asked.
    void setOpensAtLogin(bool opens);
    /// Keeps and stores the shortcut setting, then applies it.
    void setShortcutEnabled(bool enabled);
    /// Applies `shortcutEnabled` through `onShortcutChange`; without the callback a wanted shortcut
    /// is unavailable.
    void configureShortcut();

    /// Told after any property changed value.
    [[nodiscard]] Observation observe(ObserverList::Observer observer) {
        return observers_.observe(std::move(observer));
    }

private:
    // Stores the value and tells the observers when it differs.
    template <typename T>
    void assign(T& property, const T& value) {
        if (property == value) return;
        property = value;
        observers_.notify();
    }

    Defaults* const defaults_;
    LoginItemService& loginService_;
    VexaTheme theme_;
    SamplingInterval interval_;
    bool opensAtLogin_ = false;
    bool loginNeedsApproval_ = false;
    bool loginChangeFailed_ = false;
    bool shortcutEnabled_;
    bool shortcutUnavailable_ = false;
    ObserverList observers_;
};

}  // namespace vexa
