#pragma once

// The object names of the settings pages' parts, shared by the pages and the tests that find
// their parts by name.
namespace vexa::SettingsObjectNames {

// General page.
inline constexpr const char* generalPage = "general";
inline constexpr const char* themeCardPrefix = "general.theme.";  // followed by the theme's stored name
inline constexpr const char* themeNote = "general.themeNote";
inline constexpr const char* intervalPicker = "general.interval";
inline constexpr const char* loginSwitch = "general.login";
inline constexpr const char* loginCaptionLine = "general.loginCaptionLine";
inline constexpr const char* loginCaption = "general.loginCaption";
inline constexpr const char* openLoginItems = "general.openLoginItems";
inline constexpr const char* languageDetail = "general.languageDetail";
inline constexpr const char* language = "general.language";
inline constexpr const char* shortcutDetail = "general.shortcutDetail";
inline constexpr const char* shortcutSwitch = "general.shortcut";
inline constexpr const char* shortcutUnavailable = "general.shortcutUnavailable";

// About page.
inline constexpr const char* aboutPage = "about";
inline constexpr const char* aboutIdentity = "about.identity";
inline constexpr const char* productName = "about.productName";
inline constexpr const char* versionLine = "about.version";
inline constexpr const char* tagline = "about.tagline";
inline constexpr const char* checkForUpdates = "about.checkForUpdates";
inline constexpr const char* updateCaption = "about.updateCaption";
inline constexpr const char* privacyText = "about.privacy";

// Shared parts.
inline constexpr const char* readingPreview = "readingPreview";
inline constexpr const char* titlebarAttachment = "settings.titlebarAttachment";

}  // namespace vexa::SettingsObjectNames
