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

// Smart Reveal page.
inline constexpr const char* smartRevealPage = "smartReveal";
inline constexpr const char* smartRevealSidebar = "smartReveal.sidebar";
inline constexpr const char* smartRevealRuleScroll = "smartReveal.ruleScroll";
inline constexpr const char* smartRevealRuleList = "smartReveal.ruleList";
inline constexpr const char* smartRevealRowPrefix = "smartReveal.rule.";  // followed by the rule's id
inline constexpr const char* smartRevealRowTrigger = "smartReveal.rule.trigger";
inline constexpr const char* smartRevealRowPreset = "smartReveal.rule.preset";
inline constexpr const char* smartRevealRowTarget = "smartReveal.rule.target";
inline constexpr const char* smartRevealNewRule = "smartReveal.newRule";
inline constexpr const char* smartRevealPresets = "smartReveal.presets";
inline constexpr const char* smartRevealPresetDialog = "smartReveal.presetDialog";
inline constexpr const char* smartRevealPresetPrefix = "smartReveal.preset.";  // followed by the preset's raw value
inline constexpr const char* smartRevealPreview = "smartReveal.preview";
inline constexpr const char* smartRevealPreviewNormal = "smartReveal.preview.normal";
inline constexpr const char* smartRevealPreviewMet = "smartReveal.preview.met";
inline constexpr const char* smartRevealFerrowNote = "smartReveal.ferrowNote";
inline constexpr const char* smartRevealPlaceholder = "smartReveal.placeholder";
inline constexpr const char* smartRevealPlaceholderTitle = "smartReveal.placeholderTitle";
inline constexpr const char* smartRevealEditor = "smartReveal.editor";
inline constexpr const char* smartRevealHeader = "smartReveal.header";
inline constexpr const char* smartRevealEnabled = "smartReveal.enabled";
inline constexpr const char* smartRevealCondition = "smartReveal.condition";
inline constexpr const char* smartRevealPressure = "smartReveal.pressure";
inline constexpr const char* smartRevealThresholdLabel = "smartReveal.thresholdLabel";
inline constexpr const char* smartRevealThreshold = "smartReveal.threshold";
inline constexpr const char* smartRevealHold = "smartReveal.hold";
inline constexpr const char* smartRevealTarget = "smartReveal.target";
inline constexpr const char* smartRevealAlwaysShown = "smartReveal.alwaysShown";
inline constexpr const char* smartRevealRecovery = "smartReveal.recovery";
inline constexpr const char* smartRevealNotify = "smartReveal.notify";
inline constexpr const char* smartRevealRemove = "smartReveal.remove";
inline constexpr const char* smartRevealRemoveDialog = "smartReveal.removeDialog";
inline constexpr const char* smartRevealConfirmRemove = "smartReveal.confirmRemove";
inline constexpr const char* smartRevealSave = "smartReveal.save";

// Shared parts.
inline constexpr const char* readingPreview = "readingPreview";
inline constexpr const char* titlebarAttachment = "settings.titlebarAttachment";

}  // namespace vexa::SettingsObjectNames
