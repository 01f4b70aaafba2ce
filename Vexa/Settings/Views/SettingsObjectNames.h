/*
 * Holds the object names as plain string constants, grouped by page, with the page's name as the
 * first part of most strings. Some are complete names and others are prefixes that end in a dot
 * and get an identifier appended. The dots are only a naming habit: Qt compares an object name as
 * one whole string and knows nothing of levels in it. A lookup by name that finds nothing returns
 * null or an empty list rather than failing to compile, so code should use the constant and not
 * repeat its text.
 */
#pragma once

// The object names of the settings pages' parts, shared by the pages and the tests that find
// their parts by name.
namespace vexa::SettingsObjectNames {

// General page.
inline constexpr const char* generalPage = "general";
// The closing dot keeps the cards apart from `themeNote`: "general.themeNote" does not start with
// "general.theme.", so a search by this prefix passes over it.
inline constexpr const char* themeCardPrefix = "general.theme.";  // followed by the theme's stored name
inline constexpr const char* themeNote = "general.themeNote";
inline constexpr const char* intervalPicker = "general.interval";
inline constexpr const char* loginSwitch = "general.login";
// The line and the caption are two separate objects. "general.loginCaption" is the start of this
// string, so a search by prefix instead of by whole name would find both.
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
// The constants of this group carry no page name themselves, unlike the strings: `tagline` is
// "about.tagline". In code, only the string shows which page a part belongs to.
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
// Shares its beginning with the three fixed names below it. A search for names that start with
// "smartReveal.rule." also returns the trigger, preset and target parts, so it does not yield rows
// alone. The scroll area and the list stay out, since "ruleScroll" and "ruleList" have no dot
// after "rule".
inline constexpr const char* smartRevealRowPrefix = "smartReveal.rule.";  // followed by the rule's id
// Holds no rule id, so the name does not tell which rule a part belongs to. With several rows,
// find the row by its id first and search inside it.
inline constexpr const char* smartRevealRowTrigger = "smartReveal.rule.trigger";
inline constexpr const char* smartRevealRowPreset = "smartReveal.rule.preset";
inline constexpr const char* smartRevealRowTarget = "smartReveal.rule.target";
inline constexpr const char* smartRevealNewRule = "smartReveal.newRule";
inline constexpr const char* smartRevealPresets = "smartReveal.presets";
inline constexpr const char* smartRevealPresetDialog = "smartReveal.presetDialog";
// Singular with a dot, against "smartReveal.presets" and "smartReveal.presetDialog" above, so a
// search by this prefix matches neither of them.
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
// Three names deal with removal: this one, the dialog and the confirming part. Only the whole
// string tells them apart, since "smartReveal.remove" is also the start of
// "smartReveal.removeDialog".
inline constexpr const char* smartRevealRemove = "smartReveal.remove";
inline constexpr const char* smartRevealRemoveDialog = "smartReveal.removeDialog";
inline constexpr const char* smartRevealConfirmRemove = "smartReveal.confirmRemove";
inline constexpr const char* smartRevealSave = "smartReveal.save";

// Menu Bar page.
inline constexpr const char* menuBarPage = "menuBar";
inline constexpr const char* previewStrip = "menuBar.preview";
inline constexpr const char* previewStripTitle = "menuBar.preview.title";
// The title above and the clock below start with this prefix as well, so a search by prefix
// returns them among the entries. An item whose identifier was "clock" or "title" would get the
// same name as one of them. The strip itself, "menuBar.preview", lacks the dot and does not match.
inline constexpr const char* previewEntryPrefix = "menuBar.preview.";  // followed by the item's identifier
inline constexpr const char* previewClock = "menuBar.preview.clock";
inline constexpr const char* summary = "menuBar.summary";
inline constexpr const char* summaryName = "menuBar.summary.name";
inline constexpr const char* summaryTile = "menuBar.summary.tile";
// The constant and its string differ: look for "addMetric", not "empty", when reading object names
// in a running window.
inline constexpr const char* summaryEmpty = "menuBar.summary.addMetric";
inline constexpr const char* widthSection = "menuBar.width";
inline constexpr const char* widthValue = "menuBar.width.value";
inline constexpr const char* widthMeter = "menuBar.width.meter";
inline constexpr const char* widthReference = "menuBar.width.reference";
inline constexpr const char* ferrowDetected = "menuBar.width.ferrowDetected";
inline constexpr const char* positionNote = "menuBar.width.positionNote";
inline constexpr const char* itemList = "menuBar.list";
inline constexpr const char* listAddItem = "menuBar.list.addItem";
inline constexpr const char* listEmpty = "menuBar.list.empty";
inline constexpr const char* listHeaders = "menuBar.list.headers";
inline constexpr const char* listPlus = "menuBar.list.plus";
inline constexpr const char* listRemove = "menuBar.list.remove";
inline constexpr const char* listEditItem = "menuBar.list.editItem";
inline constexpr const char* listFootnote = "menuBar.list.footnote";
// Seven fixed names below begin the same way, from the handle to the menu. To collect only the
// rows, leave those seven out or build each full name from an identifier.
inline constexpr const char* rowPrefix = "menuBar.row.";  // followed by the item's identifier
// These part names are the same whichever item the row shows, so a search from the page can return
// a part of any row. Start from the row's own object.
inline constexpr const char* rowHandle = "menuBar.row.handle";
inline constexpr const char* rowFace = "menuBar.row.face";
inline constexpr const char* rowName = "menuBar.row.name";
inline constexpr const char* rowDetail = "menuBar.row.detail";
inline constexpr const char* rowDisplay = "menuBar.row.display";
inline constexpr const char* rowShow = "menuBar.row.show";
inline constexpr const char* rowMenu = "menuBar.row.menu";
inline constexpr const char* itemEditor = "menuBar.editor";
inline constexpr const char* editorTitle = "menuBar.editor.title";
inline constexpr const char* editorShow = "menuBar.editor.show";
inline constexpr const char* editorName = "menuBar.editor.name";
inline constexpr const char* editorDisplay = "menuBar.editor.display";
// Has no index or metric in it, so several metric rows under this name can be told apart only by
// their order or their contents.
inline constexpr const char* editorMetricRow = "menuBar.editor.metric";
inline constexpr const char* editorMetricMenu = "menuBar.editor.metricMenu";
inline constexpr const char* editorRemoveMetric = "menuBar.editor.removeMetric";
inline constexpr const char* editorAddMetric = "menuBar.editor.addMetric";
inline constexpr const char* editorMetricsFull = "menuBar.editor.metricsFull";
inline constexpr const char* editorLayoutSection = "menuBar.editor.layout";
// Gives "menuBar.editor.layout.inline" and "menuBar.editor.layout.stacked". The section above has
// the same text without the last dot.
inline constexpr const char* editorLayoutPrefix = "menuBar.editor.layout.";  // followed by "inline" or "stacked"
inline constexpr const char* editorCancel = "menuBar.editor.cancel";
inline constexpr const char* editorSave = "menuBar.editor.save";

// The window's content: header, tabs, page area, remove confirmation.
inline constexpr const char* settingsView = "settings";
inline constexpr const char* header = "settings.header";
inline constexpr const char* titleRow = "settings.titleRow";
inline constexpr const char* tabRow = "settings.tabRow";
// The part after the prefix is the same text as the page's own object name: "settings.tab.menuBar"
// goes with `menuBarPage`, "menuBar". Renaming one without the other breaks that match.
inline constexpr const char* tabPrefix = "settings.tab.";  // followed by the page's name: menuBar, smartReveal, …
inline constexpr const char* stripArea = "settings.stripArea";
inline constexpr const char* pageArea = "settings.pageArea";
inline constexpr const char* removeConfirmation = "settings.removeConfirmation";
// Not to be confused with `listRemove`, "menuBar.list.remove": this one belongs to the
// confirmation.
inline constexpr const char* removeItem = "settings.removeConfirmation.remove";
inline constexpr const char* cancelRemoval = "settings.removeConfirmation.cancel";

// Shared parts.
inline constexpr const char* readingPreview = "readingPreview";
inline constexpr const char* titlebarAttachment = "settings.titlebarAttachment";

}  // namespace vexa::SettingsObjectNames
