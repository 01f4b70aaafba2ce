#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QString>
#include <QWidget>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Preferences/VexaTheme.h"
#include "Vexa/SmartReveal/SmartRevealRule.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vexa {

class MenuBarSettingsSession;
class ReadingPreview;
class SettingsSwitch;

/// The item New Rule targets: the first of, in store order, a hidden memory-pressure-only item,
/// any memory-pressure-only item, any hidden item, any item. None without items.
std::optional<MenuBarItemConfig> newRuleTarget(const std::vector<MenuBarItemConfig>& items);

/// A new, unsaved rule for the item: memory pressure at warning or higher, immediately, hidden
/// again after 30 s, enabled, without notification.
SmartRevealRule newRuleFor(const std::string& targetID);

/// The threshold a condition starts with when it is chosen.
double defaultThreshold(SmartRevealTrigger trigger);

/// The rule after the user chose a condition (also the one it had): that trigger, its default
/// threshold and no hold. Nothing else changes.
SmartRevealRule chooseCondition(SmartRevealRule rule, SmartRevealTrigger trigger);

/// The choices of "Condition duration" and "Hide after normal for", in seconds.
inline constexpr std::array<std::int64_t, 8> conditionDurations = {0, 5, 10, 15, 30, 60, 120, 300};
inline constexpr std::array<std::int64_t, 9> recoveryDurations = {0, 5, 10, 15, 30, 60, 120, 300, 600};

/// A duration choice's label: "Immediately" for 0, otherwise "%lld s".
std::string durationLabel(std::int64_t seconds);

/// The label beside the threshold field; none for the conditions that have no field (memory
/// pressure has its own picker, on battery no control at all).
std::optional<std::string> thresholdLabel(SmartRevealTrigger trigger);

/// The threshold a person typed, read as a decimal number in the locale: the whole text (white
/// space around it aside) must be the number, and it must be finite. Range is not checked here:
/// an out-of-range value goes into the draft and only keeps Save Rule disabled.
std::optional<double> parseThreshold(const QString& text, const QLocale& locale);

/// The threshold as the field shows it in the locale, every digit the value needs.
QString thresholdText(double threshold, const QLocale& locale);

/// Save Rule needs an existing target item and a valid rule.
bool saveEnabled(bool targetExists, bool isValid);

/// Whether saving asks for notification permission: the saved rule notifies and the stored copy
/// (false for a rule not stored yet) did not.
bool asksPermission(bool storedNotify, bool savedNotify);

/// One row of the Rule Preview: its title and whether the item shows in its miniature menu bar.
struct RulePreviewRow {
    std::string title;
    bool showsItem = false;

    bool operator==(const RulePreviewRow&) const = default;
};

/// The two rows of the Rule Preview for a target item that is always shown or not.
std::array<RulePreviewRow, 2> rulePreviewRows(bool targetVisible);

/// The name a person knows an item by: its own, or its default name when it has none.
std::string itemTitle(const MenuBarItemConfig& item);

/// The Smart Reveal page: the stored rules in a sidebar with New Rule, Presets and the Rule Preview,
/// and the editor of one rule, the draft. The draft is the page's own: a page made anew has none
/// and takes a copy of the first stored rule when it is shown. Controls write only into the draft;
/// the rule store changes through Save Rule, a confirmed Remove Rule and a preset alone. Changes
/// of the stores made elsewhere refresh the list and the choices, never the draft.
class SmartRevealSettingsView final : public QWidget {
    Q_OBJECT
public:
    SmartRevealSettingsView(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent = nullptr);
    ~SmartRevealSettingsView() override;

    VexaTheme theme() const { return theme_; }
    void setTheme(VexaTheme theme);

    /// The rule being edited; none shows the placeholder.
    const std::optional<SmartRevealRule>& draft() const { return draft_; }
    /// The draft's target item, when an item has its identifier.
    std::optional<MenuBarItemConfig> target() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    QWidget* buildSidebar();
    QWidget* buildEditor();
    QWidget* buildPlaceholder();
    QWidget* buildPreviewRow(QLabel*& title, ReadingPreview*& preview);

    /// Replaces the draft and shows it everywhere, the threshold field included.
    void setDraft(std::optional<SmartRevealRule> draft);
    /// After an edit of the draft by one of the editor's controls.
    void edited();
    void newRule();
    void save();
    void choosePreset();
    void confirmRemoval();

    /// What a refresh does to the threshold field's text.
    enum class Field {
        rewrite,        // the draft was replaced
        unlessFocused,  // a change elsewhere: never under the person typing
        keep,           // the field itself wrote the draft
    };

    void rebuildRows();
    void refresh(Field field);
    void refreshChoices();
    void refreshFrame();
    void applyColors();

    MenuBarSettingsSession& session_;
    VexaTheme theme_;
    std::optional<SmartRevealRule> draft_;
    QMessageBox* removal_ = nullptr;
    QMessageBox* presets_ = nullptr;
    std::vector<Observation> observations_;

    // Sidebar.
    QWidget* sidebar_ = nullptr;
    QScrollArea* ruleScroll_ = nullptr;
    QWidget* ruleList_ = nullptr;
    QVBoxLayout* ruleRows_ = nullptr;
    std::vector<QAbstractButton*> rows_;
    QAbstractButton* newRuleButton_ = nullptr;
    QAbstractButton* presetsButton_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* previewTitles_[2] = {nullptr, nullptr};
    ReadingPreview* previewItems_[2] = {nullptr, nullptr};
    QLabel* ferrowNote_ = nullptr;

    // Right side.
    QStackedLayout* content_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* editor_ = nullptr;
    QLabel* header_ = nullptr;
    SettingsSwitch* enabled_ = nullptr;
    QComboBox* condition_ = nullptr;
    QWidget* pressureRow_ = nullptr;
    QComboBox* pressure_ = nullptr;
    QWidget* thresholdRow_ = nullptr;
    QLabel* thresholdLabel_ = nullptr;
    QLineEdit* threshold_ = nullptr;
    QComboBox* hold_ = nullptr;
    QComboBox* target_ = nullptr;
    QLabel* alwaysShown_ = nullptr;
    QComboBox* recovery_ = nullptr;
    QCheckBox* notify_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace vexa
