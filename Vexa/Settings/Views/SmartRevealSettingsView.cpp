/*
 * Edits the rules that show a menu bar item when a metric needs attention: a sidebar lists the
 * stored rules and previews the draft's effect, and the right side holds the editor or a
 * placeholder. The editor works on one copy of a rule, `draft_`. Each control changes the draft,
 * refresh() then writes the draft back to the controls, and edits reach the session only through
 * save(). Observers of the rules, the items and the session redraw what depends on them but leave
 * the draft as it is. The free functions at the top make the decisions that need no widget, and
 * build() must run before anything refreshes.
 */
#include "Vexa/Settings/Views/SmartRevealSettingsView.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/Symbols.h"
#include "Vexa/Platform/UUID.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/ReadingPreview.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/Settings/Views/SettingsPrimaryButtonStyle.h"
#include "Vexa/Settings/Views/SettingsSwitch.h"
#include "Vexa/SmartReveal/SmartRevealNotifications.h"
#include "Vexa/SmartReveal/SmartRevealPreset.h"

namespace vexa {

namespace names = SettingsObjectNames;

// Goes from the best fit to the least: a hidden item showing memory pressure alone, then any such
// item, then any hidden item, then the first item. Pressure comes first because newRuleFor()
// starts with that trigger. With a visible CPU item, a visible pressure item and a hidden network
// item, the pressure item wins. An empty list gives nothing.
std::optional<MenuBarItemConfig> newRuleTarget(const std::vector<MenuBarItemConfig>& items) {
    const auto pressureOnly = [](const MenuBarItemConfig& item) {
        // Compares the whole list, so an item that shows memory pressure together with another
        // metric doesn't match.
        return item.metrics == std::vector<MetricPart>{MetricPart::memoryPressure};
    };
    const auto first = [&](auto&& matches) -> std::optional<MenuBarItemConfig> {
        const auto found = std::find_if(items.begin(), items.end(), matches);
        if (found == items.end()) return std::nullopt;
        return *found;
    };
    if (auto item = first([&](const auto& i) { return !i.visible && pressureOnly(i); })) return item;
    if (auto item = first(pressureOnly)) return item;
    if (auto item = first([](const auto& i) { return !i.visible; })) return item;
    if (!items.empty()) return items.front();
    return std::nullopt;
}

// The random id matches no stored rule, so the result is a draft without a row or a Remove button
// until it is saved. The values agree with each other: threshold 1 is the "Warning or higher"
// entry of the pressure picker, and hold 0 reads "Immediately".
SmartRevealRule newRuleFor(const std::string& targetID) {
    return SmartRevealRule{
        .id = UUID::random(),
        .targetID = targetID,
        .trigger = SmartRevealTrigger::memoryPressure,
        .threshold = 1,
        .hold = 0,
        .recovery = 30,
        .enabled = true,
        .notify = false,
        .presetSlot = std::nullopt,
    };
}

// Each number is in the unit that thresholdLabel() names for its trigger: 80 %, 10 MB/s, 20 GB, 20
// %. Memory pressure uses the level 1 from its own picker, and the 1 for onBattery is never shown,
// as that trigger has no threshold row.
double defaultThreshold(SmartRevealTrigger trigger) {
    switch (trigger) {
        case SmartRevealTrigger::memoryPressure: return 1;
        case SmartRevealTrigger::cpuLoad: return 80;
        case SmartRevealTrigger::networkRate: return 10;
        case SmartRevealTrigger::diskFree: return 20;
        case SmartRevealTrigger::batteryLevel: return 20;
        case SmartRevealTrigger::onBattery: return 1;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can point
    // out a trigger added later and not handled here.
    return 1;
}

// A threshold means nothing in another trigger's unit: a CPU rule at 90 % turned into a disk rule
// starts at 20 GB, not at 90. The hold goes back to immediate, while the id, target, recovery,
// notification and preset slot stay.
SmartRevealRule chooseCondition(SmartRevealRule rule, SmartRevealTrigger trigger) {
    rule.trigger = trigger;
    rule.threshold = defaultThreshold(trigger);
    rule.hold = 0;
    return rule;
}

std::string durationLabel(std::int64_t seconds) {
    if (seconds == 0) return L10n::text("Immediately");
    return L10n::text("%lld s", seconds);
}

// No label means that the trigger takes no typed number: memory pressure has its own picker, and
// onBattery needs no value. refresh() hides the threshold row then. "Above" and "Below" tell the
// direction in which the number counts.
std::optional<std::string> thresholdLabel(SmartRevealTrigger trigger) {
    switch (trigger) {
        case SmartRevealTrigger::cpuLoad: return L10n::text("Above (%)");
        case SmartRevealTrigger::networkRate: return L10n::text("Above (MB/s)");
        case SmartRevealTrigger::diskFree: return L10n::text("Below (GB)");
        case SmartRevealTrigger::batteryLevel: return L10n::text("Below (%)");
        case SmartRevealTrigger::memoryPressure:
        case SmartRevealTrigger::onBattery: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> parseThreshold(const QString& text, const QLocale& locale) {
    bool ok = false;
    // QLocale reads the whole text or nothing, but it also takes "inf" and "nan".
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Writes the fewest digits that still read back as the same number, and without an exponent: 80
// gives "80", not "80.000000". In the same locale parseThreshold() reads the result back.
QString thresholdText(double threshold, const QLocale& locale) {
    return locale.toString(threshold, 'f', QLocale::FloatingPointShortest);
}

// A rule can be valid in itself and still point to an item that is gone, so both have to hold.
bool saveEnabled(bool targetExists, bool isValid) { return targetExists && isValid; }

// True only for the step from off to on: saving a rule again that already notifies doesn't ask a
// second time.
bool asksPermission(bool storedNotify, bool savedNotify) { return savedNotify && !storedNotify; }

// The first row is the normal state and the second the met condition, the order in which the page
// keeps its preview widgets. Only the first depends on the item: one that is visible anyway shows
// in both rows, a hidden one only in the second.
std::array<RulePreviewRow, 2> rulePreviewRows(bool targetVisible) {
    return {
        targetVisible ? RulePreviewRow{L10n::text("Normal \u00b7 Item visible"), true}
                      : RulePreviewRow{L10n::text("Normal \u00b7 Item hidden"), false},
        RulePreviewRow{L10n::text("Condition met \u00b7 Item visible"), true},
    };
}

// An item without a name of its own goes by its default name, in the rows and in the target picker
// alike.
std::string itemTitle(const MenuBarItemConfig& item) { return item.name.empty() ? item.defaultName() : item.name; }

namespace {

constexpr int sidebarWidth = 292;
constexpr int scrolledListHeight = 174;
// With this many rows or more the list keeps to scrolledListHeight and scrolls; with fewer it is
// as tall as its rows.
constexpr std::size_t rowsBeforeScrolling = 4;
const QColor destructiveRed(0xd7, 0x00, 0x15);

QColor white(double alpha) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString qText(const std::string& text) { return QString::fromStdString(text); }

// A borderless white button of the sidebar: a symbol, then the title; faded when disabled.
class SidebarButton final : public QAbstractButton {
public:
    SidebarButton(const QString& title, std::string symbol, QWidget* parent = nullptr)
        : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setText(title);
        setAccessibleName(title);
        setFont(settingsFont(13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // Symbol, gap and text plus 2 spare pixels: a title 60 pixels wide asks for 11 + 5 + 60 + 2 =
    // 78. The height follows the taller of font and symbol, plus 4.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {symbolSize + gap + metrics.horizontalAdvance(text()) + 2, std::max(metrics.height(), symbolSize) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Disabled wins over pressed, so the button fades to 0.45 even if it is disabled while
        // held down.
        painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.45);
        painter.setPen(Qt::white);
        const double middle = height() / 2.0;
        Symbols::draw(painter, symbol_, QRectF(0, middle - symbolSize / 2.0, symbolSize, symbolSize));
        painter.setFont(font());
        painter.drawText(QRectF(symbolSize + gap, 0, width() - symbolSize - gap, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        if (showsFocusRing(*this)) {
            painter.setPen(QPen(white(0.6), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }

private:
    static constexpr int symbolSize = 11;
    static constexpr int gap = 5;
    std::string symbol_;
};

// One stored rule in the sidebar: its trigger, its preset, the item it shows. Selected while the
// draft is that rule (checked, which is also what assistive technology reads).
class RuleRow final : public QAbstractButton {
public:
    // The row is a picture of the rule and item at this moment and doesn't follow later changes;
    // rebuildRows() replaces it instead. Without a target, as when the item was removed, the
    // "Show" line is left out. Only the id is kept, for refresh() to tell which row belongs to the
    // draft.
    RuleRow(const SmartRevealRule& rule, const std::optional<MenuBarItemConfig>& target, const QColor& lightInk,
            QWidget* parent = nullptr)
        : QAbstractButton(parent), id_(rule.id) {
        setObjectName(names::smartRevealRowPrefix + QString::fromStdString(rule.id.uuidString()));
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(3);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        auto* trigger = plainLabel(qText(title(rule.trigger)), settingsFont(13, QFont::DemiBold));
        trigger->setObjectName(names::smartRevealRowTrigger);
        setForeground(*trigger, Qt::white);
        line->addWidget(trigger);
        // Collects the same texts the labels show, in order: the trigger, then the preset if there
        // is one, then the "Show" line if there is a target, parted by commas. The button has no
        // text of its own to read out.
        QString accessible = trigger->text();
        if (rule.presetSlot) {
            line->addSpacing(4);
            line->addStretch(1);
            auto* preset = plainLabel(qText(title(rule.presetSlot->preset)), settingsFont(9, QFont::Medium));
            preset->setObjectName(names::smartRevealRowPreset);
            setForeground(*preset, lightInk);
            line->addWidget(preset);
            accessible += QStringLiteral(", ") + preset->text();
        } else {
            line->addStretch(1);
        }
        column->addLayout(line);
        if (target) {
            auto* shows = plainLabel(qText(L10n::text("Show %@", itemTitle(*target))), settingsFont(11));
            shows->setObjectName(names::smartRevealRowTarget);
            setForeground(*shows, lightInk);
            column->addWidget(shows);
            accessible += QStringLiteral(", ") + shows->text();
        }
        // The labels cover the button, so the mouse has to pass through them to reach it. This
        // must come after the layouts are filled and joined, because only then are the labels
        // children of the row and found here.
        for (auto* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(accessible);
    }

    const UUID& id() const { return id_; }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The checked state is the whole selection mark; refresh() sets it by comparing ids.
        painter.setBrush(white(isChecked() ? 0.16 : 0.04));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        if (showsFocusRing(*this)) {
            painter.setPen(QPen(white(0.6), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
    }

private:
    UUID id_;
};

// The miniature menu bar of a preview row: white at 12 % behind the item and two fixed symbols.
class MiniatureBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.12));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

// The white 25 % line above the Rule Preview.
class HairLine final : public QWidget {
public:
    HairLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), white(0.25)); }
};

QLabel* heading(const QString& text, const QFont& font) {
    auto* label = plainLabel(text, font);
    // A label says nothing of its rank by itself, so the description tells assistive technology
    // that this one is a heading.
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

// A section of the editor: a divider, then its title.
QWidget* section(const std::string& key) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(settingsDivider());
    column->addWidget(heading(settingsText(key), settingsFont(12, QFont::DemiBold)));
    box->findChildren<QLabel*>().front()->setForegroundRole(SettingsRole::muted);
    return box;
}

// A picker with its title on the left; the picker names itself by the title.
QWidget* pickerRow(const std::string& key, QComboBox* picker, const char* name) {
    // Title and picker both become children of the row, so hiding the row, as refresh() does with
    // pressureRow_, takes both away.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* title = plainLabel(settingsText(key), settingsFont(13));
    line->addWidget(title);
    picker->setObjectName(name);
    picker->setAccessibleName(title->text());
    picker->setFont(settingsFont(13));
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picker->setMinimumWidth(160);
    title->setBuddy(picker);
    line->addWidget(picker, 1);
    return row;
}

void fillDurations(QComboBox& picker, std::span<const std::int64_t> seconds) {
    // The seconds are stored as qlonglong, the type refresh() looks them up with and the handlers
    // read back.
    for (auto s : seconds) picker.addItem(qText(durationLabel(s)), QVariant::fromValue<qlonglong>(s));
}

// The index of the option carrying the value, or -1 (no selection) when none does.
int indexOf(const QComboBox& picker, const QVariant& value) {
    for (int i = 0; i < picker.count(); ++i)
        if (picker.itemData(i) == value) return i;
    return -1;
}

}  // namespace

// The order matters: build() makes the widgets that the observers and the refreshing calls touch,
// so it comes first. The target picker is filled next, and applyColors() ends with a refresh()
// that brings the page into its first state, the placeholder, as there is no draft yet.
SmartRevealSettingsView::SmartRevealSettingsView(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent)
    : QWidget(parent), session_(session), theme_(theme) {
    setObjectName(names::smartRevealPage);
    build();
    // A change in the stored rules renews the list but not the draft, so unsaved edits survive it,
    // even when the stored rule of the same id has changed.
    observations_.push_back(session_.smartReveal().observeRules([this] {
        rebuildRows();
        refresh(Field::unlessFocused);
    }));
    // Rows, target picker and preview all show item titles or visibility, so all three are
    // renewed. refresh() has to come last: the other two calls leave the rows unchecked and the
    // picker without its selection.
    observations_.push_back(session_.store().observeItems([this] {
        rebuildRows();
        refreshChoices();
        refresh(Field::unlessFocused);
    }));
    observations_.push_back(session_.observe([this] {
        ferrowNote_->setVisible(session_.ferrowAvailable());
        refreshFrame();
    }));
    refreshChoices();
    applySettingsLook(*this, theme_);
    applyColors();  // builds the rows in the theme's colours
}

// The observations end before the widgets they touch.
SmartRevealSettingsView::~SmartRevealSettingsView() { observations_.clear(); }

// Each row takes its light ink when it is constructed, so a new theme needs new rows, which
// applyColors() builds. The draft stays.
void SmartRevealSettingsView::setTheme(VexaTheme theme) {
    theme_ = theme;
    applySettingsLook(*this, theme_);
    applyColors();
}

// Looks the item up by id on each call, so the answer follows renaming and visibility changes. It
// is empty without a draft and also when the draft's item no longer exists; refresh() then hides
// the preview and disables Save.
std::optional<MenuBarItemConfig> SmartRevealSettingsView::target() const {
    if (!draft_) return std::nullopt;
    for (const auto& item : session_.store().items())
        if (item.id == draft_->targetID) return item;
    return std::nullopt;
}

void SmartRevealSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opens on the first stored rule, but only without a draft: one left half edited is still
    // there when the page is shown again.
    if (!draft_ && !session_.smartReveal().rules().empty()) setDraft(session_.smartReveal().rules().front());
}

void SmartRevealSettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The threshold is shown in the user's current locale, also after it changed.
    if (event->type() == QEvent::LocaleChange && save_) refresh(Field::unlessFocused);
}

// Places the fixed-width sidebar beside a stack of two pages. refresh() picks the page by its
// pointer, so the order in which they are added here only decides which one shows first.
void SmartRevealSettingsView::build() {
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(buildSidebar());
    auto* right = new QWidget;
    content_ = new QStackedLayout(right);
    placeholder_ = buildPlaceholder();
    editor_ = buildEditor();
    content_->addWidget(placeholder_);
    content_->addWidget(editor_);
    page->addWidget(right, 1);
}

QWidget* SmartRevealSettingsView::buildSidebar() {
    sidebar_ = new QWidget;
    sidebar_->setObjectName(names::smartRevealSidebar);
    sidebar_->setFixedWidth(sidebarWidth);
    // The accent colour comes from the palette that applyColors() sets; a plain widget paints its
    // palette's background only with this on.
    sidebar_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(23, 23, 23, 23);
    column->setSpacing(14);

    auto* rules = heading(settingsText("Rules"), settingsFont(18, QFont::DemiBold));
    setForeground(*rules, Qt::white);
    column->addWidget(rules);

    ruleList_ = new QWidget;
    ruleList_->setObjectName(names::smartRevealRuleList);
    ruleRows_ = new QVBoxLayout(ruleList_);
    ruleRows_->setContentsMargins(0, 0, 0, 0);
    ruleRows_->setSpacing(5);
    ruleScroll_ = new QScrollArea;
    ruleScroll_->setObjectName(names::smartRevealRuleScroll);
    ruleScroll_->setFrameShape(QFrame::NoFrame);
    ruleScroll_->setWidgetResizable(true);
    ruleScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ruleScroll_->setWidget(ruleList_);
    // A slim white indicator on the accent ground, not a desktop scroll bar in the page's colours.
    ruleScroll_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 7px; margin: 0 0 0 1px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 90); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // Both must be clear for the sidebar's accent ground to show through. It has to follow
    // setWidget(), which turns the automatic fill on for the widget it is given.
    ruleScroll_->viewport()->setAutoFillBackground(false);
    ruleList_->setAutoFillBackground(false);
    column->addWidget(ruleScroll_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    newRuleButton_ = new SidebarButton(settingsText("New Rule"), "plus");
    newRuleButton_->setObjectName(names::smartRevealNewRule);
    connect(newRuleButton_, &QAbstractButton::clicked, this, [this] { newRule(); });
    buttons->addWidget(newRuleButton_);
    buttons->addStretch(1);
    presetsButton_ = new SidebarButton(settingsText("Presets"), "square.stack");
    presetsButton_->setObjectName(names::smartRevealPresets);
    connect(presetsButton_, &QAbstractButton::clicked, this, [this] { choosePreset(); });
    buttons->addWidget(presetsButton_);
    column->addLayout(buttons);

    preview_ = new QWidget;
    preview_->setObjectName(names::smartRevealPreview);
    auto* preview = new QVBoxLayout(preview_);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(8);
    preview->addWidget(new HairLine);
    auto* previewTitle = plainLabel(settingsText("Rule Preview"), settingsFont(12, QFont::DemiBold));
    setForeground(*previewTitle, Qt::white);
    preview->addWidget(previewTitle);
    // Index 0 is the normal state and 1 the met condition, as in rulePreviewRows(). The call fills
    // both pointers by reference.
    for (int i = 0; i < 2; ++i) preview->addWidget(buildPreviewRow(previewTitles_[i], previewItems_[i]));
    previewTitles_[0]->setObjectName(names::smartRevealPreviewNormal);
    previewTitles_[1]->setObjectName(names::smartRevealPreviewMet);
    column->addWidget(preview_);

    column->addStretch(1);

    ferrowNote_ =
        plainLabel(settingsText("Ferrow chooses where the item appears when it manages visibility."), settingsFont(11));
    ferrowNote_->setObjectName(names::smartRevealFerrowNote);
    ferrowNote_->setWordWrap(true);
    ferrowNote_->setVisible(session_.ferrowAvailable());
    column->addWidget(ferrowNote_);
    return sidebar_;
}

// Hands the new label and preview back through the reference parameters, since refresh() fills
// them later; until then the title is blank and the item a default one. The leading stretch holds
// the two symbols at the right end, so they stay in place when the item before them is hidden.
QWidget* SmartRevealSettingsView::buildPreviewRow(QLabel*& title, ReadingPreview*& preview) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    title = plainLabel({}, settingsFont(11));
    column->addWidget(title);
    auto* bar = new MiniatureBar;
    bar->setFixedHeight(28);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(8);
    line->addStretch(1);
    preview = new ReadingPreview(MenuBarItemConfig{}, session_.previewFrame());
    setForeground(*preview, Qt::white);
    line->addWidget(preview, 0, Qt::AlignVCenter);
    for (const char* symbol : {"wifi", "battery.75percent"}) {
        auto* view = new SettingsSymbol(symbol, 13);
        setForeground(*view, Qt::white);
        line->addWidget(view, 0, Qt::AlignVCenter);
    }
    column->addWidget(bar);
    return row;
}

QWidget* SmartRevealSettingsView::buildPlaceholder() {
    auto* box = new QWidget;
    box->setObjectName(names::smartRevealPlaceholder);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(40, 22, 40, 22);
    column->setSpacing(8);
    column->addStretch(1);
    auto* symbol = new SettingsSymbol("bell.badge", 40);
    symbol->setForegroundRole(SettingsRole::muted);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* title = plainLabel(settingsText("No Smart Reveal Rules"), settingsFont(17, QFont::DemiBold));
    title->setObjectName(names::smartRevealPlaceholderTitle);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* description = plainLabel(settingsText("Create a rule to show a menu bar item when a metric needs attention."),
                                   settingsFont(12), SettingsRole::muted);
    description->setAlignment(Qt::AlignHCenter);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addStretch(1);
    return box;
}

// Every handler here hangs on a signal that comes from the user, such as `clicked`, `activated` or
// `textEdited`, and not from setChecked(), setCurrentIndex() or setText(). That is why refresh()
// can set the same controls from the draft without starting a loop; a handler on a "changed"
// signal would break this. The handlers also test for a draft first, as the widgets outlive it.
QWidget* SmartRevealSettingsView::buildEditor() {
    auto* box = new QWidget;
    box->setObjectName(names::smartRevealEditor);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header_ = heading({}, settingsFont(20, QFont::DemiBold));
    header_->setObjectName(names::smartRevealHeader);
    header->addWidget(header_);
    header->addStretch(1);
    auto* enabledTitle = plainLabel(settingsText("Enabled"), settingsFont(12));
    header->addWidget(enabledTitle);
    enabled_ = new SettingsSwitch(SettingsSwitch::Size::small);
    enabled_->setObjectName(names::smartRevealEnabled);
    enabled_->setAccessibleName(enabledTitle->text());
    connect(enabled_, &QAbstractButton::clicked, this, [this](bool on) {
        if (!draft_) return;
        draft_->enabled = on;
        edited();
    });
    header->addWidget(enabled_);
    column->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);

    fields->addWidget(section("When"));
    // Filled in the order of allSmartRevealTriggers, so the handler can use the picker's index on
    // that array. The raw name kept with each entry is what refresh() searches for.
    condition_ = new QComboBox;
    for (auto trigger : allSmartRevealTriggers)
        condition_->addItem(qText(title(trigger)), QString::fromUtf8(toRaw(trigger).data(), toRaw(trigger).size()));
    // `activated` is the user's choice only, and comes also for the option already chosen, which
    // resets the threshold and hold as a new choice does.
    connect(condition_, &QComboBox::activated, this, [this](int index) {
        if (!draft_ || index < 0 || index >= static_cast<int>(allSmartRevealTriggers.size())) return;
        // Goes through setDraft() rather than edited(), so the threshold text is rewritten even if
        // the field has the focus: the old number belongs to the old unit.
        setDraft(chooseCondition(*draft_, allSmartRevealTriggers[static_cast<std::size_t>(index)]));
    });
    fields->addWidget(pickerRow("Condition", condition_, names::smartRevealCondition));

    pressure_ = new QComboBox;
    // The levels are stored as doubles, like the rule's threshold, so that the lookup in refresh()
    // finds them.
    pressure_->addItem(settingsText("Warning or higher"), 1.0);
    pressure_->addItem(settingsText("Critical"), 2.0);
    connect(pressure_, &QComboBox::activated, this, [this](int index) {
        if (!draft_ || index < 0) return;
        draft_->threshold = pressure_->itemData(index).toDouble();
        edited();
    });
    pressureRow_ = pickerRow("Memory pressure is", pressure_, names::smartRevealPressure);
    fields->addWidget(pressureRow_);

    thresholdRow_ = new QWidget;
    auto* thresholdLine = new QHBoxLayout(thresholdRow_);
    thresholdLine->setContentsMargins(0, 0, 0, 0);
    thresholdLabel_ = plainLabel({}, settingsFont(13));
    thresholdLabel_->setObjectName(names::smartRevealThresholdLabel);
    thresholdLine->addWidget(thresholdLabel_);
    thresholdLine->addStretch(1);
    threshold_ = new QLineEdit;
    threshold_->setObjectName(names::smartRevealThreshold);
    threshold_->setAccessibleName(settingsText("Threshold"));
    threshold_->setFixedWidth(84);
    threshold_->setFont(settingsFont(13));
    thresholdLabel_->setBuddy(threshold_);
    // Only what reads as a number reaches the draft, in range or not; the text itself is the
    // person's until the field is left.
    connect(threshold_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!draft_) return;
        // Text that doesn't read as a number leaves the draft at the last one that did: after "80"
        // and then "80x" it still holds 80. Field::keep updates the rest of the page, the Save
        // button above all, without touching what is being typed.
        if (auto value = parseThreshold(text, QLocale())) {
            draft_->threshold = *value;
            refresh(Field::keep);
        }
    });
    connect(threshold_, &QLineEdit::editingFinished, this, [this] {
        // Puts the draft's number back in its standard form, so "80x" turns into "80" again and
        // the field can't go on showing something that isn't in the draft.
        if (draft_) threshold_->setText(thresholdText(draft_->threshold, QLocale()));
    });
    thresholdLine->addWidget(threshold_);
    fields->addWidget(thresholdRow_);

    hold_ = new QComboBox;
    fillDurations(*hold_, conditionDurations);
    connect(hold_, &QComboBox::activated, this, [this](int index) {
        if (!draft_ || index < 0) return;
        draft_->hold = hold_->itemData(index).toLongLong();
        edited();
    });
    fields->addWidget(pickerRow("Condition duration", hold_, names::smartRevealHold));

    fields->addWidget(section("Then"));
    target_ = new QComboBox;
    connect(target_, &QComboBox::activated, this, [this](int index) {
        if (!draft_ || index < 0) return;
        // The entry carries the item's id, so two items with the same title remain distinct.
        draft_->targetID = target_->itemData(index).toString().toStdString();
        edited();
    });
    fields->addWidget(pickerRow("Show menu bar item", target_, names::smartRevealTarget));
    alwaysShown_ =
        plainLabel(settingsText("This item is set to always show."), settingsCaptionFont(), SettingsRole::muted);
    alwaysShown_->setObjectName(names::smartRevealAlwaysShown);
    fields->addWidget(alwaysShown_);

    fields->addWidget(section("Recovery"));
    recovery_ = new QComboBox;
    fillDurations(*recovery_, recoveryDurations);
    connect(recovery_, &QComboBox::activated, this, [this](int index) {
        if (!draft_ || index < 0) return;
        draft_->recovery = recovery_->itemData(index).toLongLong();
        edited();
    });
    fields->addWidget(pickerRow("Hide after normal for", recovery_, names::smartRevealRecovery));
    notify_ = new QCheckBox(settingsText("Send a notification"));
    notify_->setObjectName(names::smartRevealNotify);
    notify_->setFont(settingsFont(13));
    connect(notify_, &QAbstractButton::clicked, this, [this](bool on) {
        if (!draft_) return;
        draft_->notify = on;
        edited();
    });
    fields->addWidget(notify_);
    fields->addStretch(1);
    scroll->setWidget(form);
    // Turned off only after setWidget(), which switches it on for the form.
    form->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    column->addWidget(settingsDivider());
    auto* actions = new QHBoxLayout;
    remove_ = standardButton(settingsText("Remove Rule"));
    remove_->setObjectName(names::smartRevealRemove);
    setForeground(*remove_, destructiveRed);
    connect(remove_, &QPushButton::clicked, this, [this] { confirmRemoval(); });
    actions->addWidget(remove_);
    actions->addStretch(1);
    save_ = new QPushButton(settingsText("Save Rule"));
    save_->setObjectName(names::smartRevealSave);
    SettingsPrimaryButtonStyle::apply(*save_);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // Return saves from anywhere in the window; the shortcut lives and dies with the button and
    // does nothing while the button is hidden or disabled.
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), save_);
    returnKey->setContext(Qt::WindowShortcut);
    // Key_Return is the main key and Key_Enter the one on the keypad; each needs a shortcut of its
    // own.
    auto* enterKey = new QShortcut(QKeySequence(Qt::Key_Enter), save_);
    enterKey->setContext(Qt::WindowShortcut);
    for (auto* shortcut : {returnKey, enterKey}) {
        connect(shortcut, &QShortcut::activated, save_, [this] {
            // Goes through the button, so that key and mouse take the same path into save().
            if (save_->isEnabled() && save_->isVisible()) save_->click();
        });
    }
    actions->addWidget(save_);
    column->addLayout(actions);
    return box;
}

// Replaces the draft as a whole, and with it any unsaved edits, so the threshold text is rewritten
// even under the cursor. An empty draft brings up the placeholder.
void SmartRevealSettingsView::setDraft(std::optional<SmartRevealRule> draft) {
    draft_ = std::move(draft);
    refresh(Field::rewrite);
}

// Follows a change to a single field of the draft. A number being typed stays as it is if its
// field has the focus.
void SmartRevealSettingsView::edited() { refresh(Field::unlessFocused); }

// Only makes a draft; nothing is stored before save(). Without items there is nothing to show, so
// nothing happens, and refreshChoices() disables the button in that case too.
void SmartRevealSettingsView::newRule() {
    const auto item = newRuleTarget(session_.store().items());
    if (!item) return;
    setDraft(newRuleFor(item->id));
}

void SmartRevealSettingsView::save() {
    if (!draft_) return;
    const SmartRevealRule rule = *draft_;
    // Must be read before the save, which puts the new value in the stored rule and would hide the
    // step from off to on. A rule not stored yet counts as off, so a new rule that notifies does
    // ask.
    bool storedNotify = false;
    for (const auto& stored : session_.smartReveal().rules()) {
        if (stored.id == rule.id) {
            storedNotify = stored.notify;
            break;
        }
    }
    session_.smartReveal().save({rule});
    // The answer is the notification service's business; the page neither waits nor looks.
    if (asksPermission(storedNotify, rule.notify)) SmartRevealNotifications::shared()->requestAuthorization();
}

void SmartRevealSettingsView::choosePreset() {
    // One question at a time: the pointer stays set until the dialog has finished.
    if (presets_) return;
    // Window-modal and the page's own: a page that goes away takes the question and its handler
    // with it.
    presets_ = new QMessageBox(this);
    presets_->setObjectName(names::smartRevealPresetDialog);
    presets_->setWindowModality(Qt::WindowModal);
    presets_->setIcon(QMessageBox::Question);
    presets_->setWindowTitle(settingsText("Add preset rules?"));
    presets_->setText(settingsText("Add preset rules?"));
    presets_->setInformativeText(settingsText(
        "The preset reuses hidden items or creates them as needed. You can edit its rules after adding them."));
    for (auto preset : allSmartRevealPresets) {
        auto* button = presets_->addButton(qText(title(preset)), QMessageBox::AcceptRole);
        button->setObjectName(names::smartRevealPresetPrefix + QString::fromUtf8(toRaw(preset).data()));
        connect(button, &QAbstractButton::clicked, this, [this, preset] {
            // The first of the added rules becomes the draft, in place of any unsaved one; if none
            // were added, the placeholder shows.
            const auto rules = session_.addPreset(preset);
            setDraft(rules.empty() ? std::nullopt : std::optional<SmartRevealRule>(rules.front()));
        });
    }
    presets_->addButton(QMessageBox::Cancel);
    // Comes however the dialog ends, Cancel included. Clearing the pointer lets the question be
    // asked again, and the dialog goes by deleteLater() because this runs inside its own signal.
    connect(presets_, &QDialog::finished, this, [this] {
        presets_->deleteLater();
        presets_ = nullptr;
    });
    applySettingsLook(*presets_, theme_);
    // open() returns at once, so the handlers connected above do all the work.
    presets_->open();
}

void SmartRevealSettingsView::confirmRemoval() {
    // Needs a draft to remove, and keeps to one dialog at a time as choosePreset() does.
    if (removal_ || !draft_) return;
    removal_ = new QMessageBox(this);
    removal_->setObjectName(names::smartRevealRemoveDialog);
    removal_->setWindowModality(Qt::WindowModal);
    removal_->setIcon(QMessageBox::Warning);
    removal_->setWindowTitle(settingsText("Remove this rule?"));
    removal_->setText(settingsText("Remove this rule?"));
    auto* remove = removal_->addButton(settingsText("Remove Rule"), QMessageBox::DestructiveRole);
    remove->setObjectName(names::smartRevealConfirmRemove);
    connect(remove, &QAbstractButton::clicked, this, [this] {
        // Takes the draft as it is at the click, not as it was when the dialog opened. The first
        // rule left is then selected: removing B from A, B and C selects A, and removing the last
        // one brings the placeholder.
        if (draft_) session_.smartReveal().remove(draft_->id);
        const auto& rules = session_.smartReveal().rules();
        setDraft(rules.empty() ? std::nullopt : std::optional<SmartRevealRule>(rules.front()));
    });
    removal_->addButton(QMessageBox::Cancel);
    connect(removal_, &QDialog::finished, this, [this] {
        removal_->deleteLater();
        removal_ = nullptr;
    });
    applySettingsLook(*removal_, theme_);
    removal_->open();
}

// Builds the list afresh from the stored rules and current items. The new rows start unchecked, so
// a caller has to run refresh() afterwards to mark the draft's row again.
void SmartRevealSettingsView::rebuildRows() {
    // Rows go by deleteLater: a rebuild can come from a store change that a row's own click set off.
    for (auto* row : rows_) {
        // Deletion comes later, so the old row is hidden and taken out of the list now. Otherwise
        // it would still sit in the layout beside the new rows and add to the height measured
        // below.
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    rows_.clear();
    const QColor lightInk = SettingsColors::of(theme_).lightInk;
    const auto& items = session_.store().items();
    for (const auto& rule : session_.smartReveal().rules()) {
        std::optional<MenuBarItemConfig> target;
        for (const auto& item : items) {
            if (item.id == rule.targetID) {
                target = item;
                break;
            }
        }
        auto* row = new RuleRow(rule, target, lightInk, ruleList_);
        const UUID id = rule.id;
        // Holds the id rather than the rule, so a click loads the rule as it is stored by then,
        // and does nothing if it is gone. A click on a checkable button also flips its mark; the
        // refresh() in setDraft() puts that right, so clicking the selected row leaves it selected
        // and reloads the stored rule over unsaved edits.
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            for (const auto& stored : session_.smartReveal().rules()) {
                if (stored.id == id) return setDraft(stored);
            }
        });
        ruleRows_->addWidget(row);
        rows_.push_back(row);
    }
    // Three rows of 50 pixels with 5 between them give a list 160 high without a scroll bar; a
    // fourth fixes it at 174 with the bar always on, so the rows' width doesn't depend on
    // scrolling.
    if (rows_.size() >= rowsBeforeScrolling) {
        ruleScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        ruleScroll_->setFixedHeight(scrolledListHeight);
    } else {
        ruleScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ruleScroll_->setFixedHeight(ruleList_->sizeHint().height());
    }
    ruleScroll_->setVisible(!rows_.empty());
}

// Clearing the picker drops its selection but not the draft's target, since only the user's choice
// is listened to. refresh() has to follow to select the target again.
void SmartRevealSettingsView::refreshChoices() {
    target_->clear();
    for (const auto& item : session_.store().items())
        target_->addItem(QString::fromStdString(itemTitle(item)), QString::fromStdString(item.id));
    newRuleButton_->setEnabled(!session_.store().items().empty());
}

// Brings the page in line with the draft. The rows, the page in the stack and the preview are set
// with or without a draft, the editor's controls only with one. `field` rules the threshold text
// alone: rewrite it, leave it while it has the focus, or keep it in any case.
void SmartRevealSettingsView::refresh(Field field) {
    // A new draft that isn't stored yet matches no id, so no row is checked.
    for (auto* row : rows_) row->setChecked(draft_ && static_cast<RuleRow*>(row)->id() == draft_->id);
    const auto item = target();
    content_->setCurrentWidget(draft_ ? editor_ : placeholder_);
    preview_->setVisible(item.has_value());
    if (item) {
        const auto rows = rulePreviewRows(item->visible);
        for (int i = 0; i < 2; ++i) {
            previewTitles_[i]->setText(qText(rows[static_cast<std::size_t>(i)].title));
            previewItems_[i]->setVisible(rows[static_cast<std::size_t>(i)].showsItem);
            previewItems_[i]->setItem(*item);
        }
    }
    if (!draft_) return;
    const SmartRevealRule& rule = *draft_;

    header_->setText(qText(title(rule.trigger)));
    enabled_->setChecked(rule.enabled);
    condition_->setCurrentIndex(indexOf(*condition_, QString::fromUtf8(toRaw(rule.trigger).data())));
    pressureRow_->setVisible(rule.trigger == SmartRevealTrigger::memoryPressure);
    // Gives no selection when the threshold isn't one of the two levels, such as 80 for CPU load;
    // the row is hidden for other triggers.
    pressure_->setCurrentIndex(indexOf(*pressure_, rule.threshold));
    const auto label = thresholdLabel(rule.trigger);
    thresholdRow_->setVisible(label.has_value());
    if (label) thresholdLabel_->setText(qText(*label));
    // The field is never rewritten under the person typing in it ("0." would lose its point).
    const bool rewrite = field == Field::rewrite || (field == Field::unlessFocused && !threshold_->hasFocus());
    if (label && rewrite) {
        const QString text = thresholdText(rule.threshold, QLocale());
        // setText() moves the cursor to the end and clears the undo history, so it is left out
        // when the text is already right.
        if (threshold_->text() != text) threshold_->setText(text);
    }
    hold_->setCurrentIndex(indexOf(*hold_, QVariant::fromValue<qlonglong>(rule.hold)));
    target_->setCurrentIndex(indexOf(*target_, QString::fromStdString(rule.targetID)));
    alwaysShown_->setVisible(item && item->visible);
    recovery_->setCurrentIndex(indexOf(*recovery_, QVariant::fromValue<qlonglong>(rule.recovery)));
    notify_->setChecked(rule.notify);

    const auto& stored = session_.smartReveal().rules();
    // Only a stored rule can be removed; for a new draft the button appears once it has been saved
    // and the rules' observer refreshes the page.
    remove_->setVisible(std::any_of(stored.begin(), stored.end(), [&](const auto& r) { return r.id == rule.id; }));
    // A number that is out of range does reach the draft, and this is where it stops: the button
    // and its shortcuts stay off until the rule is valid and its item exists.
    save_->setEnabled(saveEnabled(item.has_value(), rule.isValid()));
}

// A new frame concerns the two previews alone, so it goes around refresh() and leaves the editor's
// controls untouched.
void SmartRevealSettingsView::refreshFrame() {
    for (auto* preview : previewItems_) preview->setFrame(session_.previewFrame());
}

void SmartRevealSettingsView::applyColors() {
    const SettingsColors colors = SettingsColors::of(theme_);
    // Starts from the palette the sidebar has and changes the background only, so its other
    // colours stay.
    QPalette sidebar = sidebar_->palette();
    sidebar.setColor(QPalette::Window, colors.accent);
    sidebar_->setPalette(sidebar);
    for (auto* label : previewTitles_) setForeground(*label, colors.lightInk);
    setForeground(*ferrowNote_, colors.lightInk);
    // The rows must be new to take the new ink, and the refresh() after them checks the draft's
    // row again.
    rebuildRows();
    refresh(Field::unlessFocused);
}

}  // namespace vexa
