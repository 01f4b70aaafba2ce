/*
 * Holds the general settings in memory, reads the stored ones once at construction and writes them
 * back from their setters. A stored value that cannot be used is reported and replaced by a
 * default, while a missing one gets the default silently. The login state is not stored here: it
 * is read from the login service. Construction neither asks that service nor registers the
 * shortcut; refreshLoginStatus and configureShortcut do so when called. Without a Defaults object,
 * changes last only as long as this object.
 */
#include "Vexa/Preferences/GeneralPreferences.h"

#include <exception>
#include <string>

namespace vexa {

namespace {

VexaTheme storedTheme(const Defaults* defaults) {
    if (!defaults) return defaultVexaTheme;
    const std::string key(GeneralPreferences::themeKey);
    const auto raw = defaults->string(key);
    const auto theme = raw ? vexaThemeFromRaw(*raw) : std::nullopt;
    // No theme but a present key means the value has the wrong type or an unknown name; an absent
    // key is an ordinary first start and is not reported.
    if (!theme && defaults->contains(key)) {
        reportUnusableStoredValue(*defaults, key, "theme", "it is not a theme of this version",
                                  "the default theme is used");
    }
    return theme.value_or(defaultVexaTheme);
}

SamplingInterval storedInterval(const Defaults* defaults) {
    if (!defaults) return defaultSamplingInterval;
    const std::string key(GeneralPreferences::intervalKey);
    // A missing or unreadable value counts as 0, which is no interval.
    const auto interval = samplingIntervalFromRaw(defaults->integer(key).value_or(0));
    if (!interval && defaults->contains(key)) {
        reportUnusableStoredValue(*defaults, key, "sampling interval", "it is not 1, 2 or 5 seconds",
                                  "2 seconds are used");
    }
    return interval.value_or(defaultSamplingInterval);
}

bool storedShortcut(const Defaults* defaults) {
    if (!defaults) return false;
    const std::string key(GeneralPreferences::shortcutKey);
    const auto enabled = defaults->boolean(key);
    if (!enabled && defaults->contains(key)) {
        reportUnusableStoredValue(*defaults, key, "panel shortcut setting", "it is not a yes or no",
                                  "the shortcut stays off");
    }
    return enabled.value_or(false);
}

}  // namespace

GeneralPreferences::GeneralPreferences(Defaults* defaults, LoginItemService& loginService)
    : defaults_(defaults),
      loginService_(loginService),
      theme_(storedTheme(defaults)),
      interval_(storedInterval(defaults)),
      shortcutEnabled_(storedShortcut(defaults)) {}

void GeneralPreferences::setTheme(VexaTheme theme) {
    assign(theme_, theme);
    if (defaults_) defaults_->setString(std::string(themeKey), std::string(toRaw(theme)));
}

void GeneralPreferences::setInterval(SamplingInterval interval) {
    // Choosing the current interval again neither writes it nor calls onIntervalChange; the
    // callback runs only after the new value is in place and stored.
    if (interval_ == interval) return;
    assign(interval_, interval);
    if (defaults_) defaults_->setInteger(std::string(intervalKey), toRaw(interval));
    if (onIntervalChange) onIntervalChange(interval);
}

void GeneralPreferences::setLoginNeedsApproval(bool value) { assign(loginNeedsApproval_, value); }

void GeneralPreferences::setLoginChangeFailed(bool value) { assign(loginChangeFailed_, value); }

void GeneralPreferences::setShortcutUnavailable(bool value) { assign(shortcutUnavailable_, value); }

void GeneralPreferences::refreshLoginStatus() {
    const auto status = loginService_.status();
    // An item waiting for approval counts as opening at login, so in that state both flags are
    // true.
    assign(opensAtLogin_, status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval);
    assign(loginNeedsApproval_, status == LoginItemStatus::requiresApproval);
}

void GeneralPreferences::setOpensAtLogin(bool opens) {
    assign(loginChangeFailed_, false);
    try {
        if (opens) {
            loginService_.registerItem();
        } else {
            loginService_.unregisterItem();
        }
    } catch (const std::exception&) {
        // The page shows only that the change failed; the error itself is not kept.
        assign(loginChangeFailed_, true);
    }
    // Runs after success and failure alike, so the setting shows what the service reports and not
    // what was asked for: a failed registration leaves it off if the service still reports the
    // item as not enabled.
    refreshLoginStatus();
}

void GeneralPreferences::setShortcutEnabled(bool enabled) {
    assign(shortcutEnabled_, enabled);
    if (defaults_) defaults_->setBoolean(std::string(shortcutKey), enabled);
    configureShortcut();
}

void GeneralPreferences::configureShortcut() {
    // A missing callback counts as a failed registration, so an enabled shortcut is then marked
    // unavailable. A disabled one never is, whatever the callback returns.
    const bool registered = onShortcutChange ? onShortcutChange(shortcutEnabled_) : false;
    assign(shortcutUnavailable_, shortcutEnabled_ && !registered);
}

}  // namespace vexa
