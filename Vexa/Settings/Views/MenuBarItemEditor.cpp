/*
 * Builds a form bound to a session's draft, in a loop with one direction. Controls don't change
 * one another: each sends a small change through edit to the session, and sync reads the draft
 * back into the widgets when the session or the store reports news. The widgets are made once in
 * build, except the metric rows, which sync adds, re-points or retires to match the draft's
 * metrics. Four free functions at the top hold the rules for metric parts and need no widgets.
 * Observers are registered last in the constructor, since sync expects the whole form to exist.
 */
#include "Vexa/Settings/Views/MenuBarItemEditor.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/Platform/Qt/QtLocale.h"
#include "Vexa/Platform/Qt/Symbols.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/ReadingPreview.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsMenuButton.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/Settings/Views/SettingsPrimaryButtonStyle.h"
#include "Vexa/Settings/Views/SettingsSegmentedPicker.h"
#include "Vexa/Settings/Views/SettingsSwitch.h"
#include "Vexa/StatusItems/StatusItemLayout.h"

namespace vexa {

// Compares domains, not parts. If the primary part of a domain is P1 and the item holds P2 of the
// same domain, metricID matches and P1 is not offered, so adding never gives an item a second part
// of a domain it has.
std::vector<MetricPart> addableParts(const std::vector<MetricPart>& metrics) {
    std::vector<MetricPart> parts;
    for (MetricPart candidate : primaryMetricParts) {
        const bool held = std::any_of(metrics.begin(), metrics.end(),
                                      [&](MetricPart part) { return metricID(part) == metricID(candidate); });
        if (!held) parts.push_back(candidate);
    }
    return parts;
}

std::vector<MetricPart> partsOfDomain(MetricID domain) {
    std::vector<MetricPart> parts;
    for (MetricPart part : allMetricParts)
        if (metricID(part) == domain) parts.push_back(part);
    return parts;
}

// Works on its own copy, so callers can move the draft's vector in and assign the result back.
// Replacing B with C in {A, B} gives {A, C}; the order stays, which also keeps the row's place in
// the form.
std::vector<MetricPart> replacingPart(std::vector<MetricPart> metrics, MetricPart current, MetricPart chosen) {
    if (auto found = std::find(metrics.begin(), metrics.end(), current); found != metrics.end()) *found = chosen;
    return metrics;
}

// Unlike replacingPart, which stops at the first match, this drops every equal part. A part that
// is not held leaves the list as it was.
std::vector<MetricPart> removingPart(std::vector<MetricPart> metrics, MetricPart part) {
    std::erase(metrics, part);
    return metrics;
}

namespace {

QLabel* fieldTitle(const std::string& key) {
    return plainLabel(settingsText(key), settingsFont(11.5, QFont::Medium), SettingsRole::muted);
}

}  // namespace

/// One part of the draft: its domain, and a menu that swaps the part for another of the domain
/// or removes it. The menu is filled as it opens, so no action is ever deleted while it runs.
class MenuBarItemEditor::MetricRow final : public QWidget {
public:
    MetricRow(MenuBarItemEditor& editor, MetricPart part) : editor_(editor), part_(part) {
        setObjectName(SettingsObjectNames::editorMetricRow);
        setMinimumHeight(23);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        symbol_ = new SettingsSymbol({}, 14, 1);
        row->addWidget(symbol_, 0, Qt::AlignVCenter);
        domain_ = plainLabel({}, settingsFont(12));
        row->addWidget(domain_, 0, Qt::AlignVCenter);
        row->addStretch(1);
        menuButton_ = new SettingsMenuButton({});
        menuButton_->setObjectName(SettingsObjectNames::editorMetricMenu);
        auto* menu = new QMenu(menuButton_);
        menuButton_->setMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { fill(*menu); });
        row->addWidget(menuButton_, 0, Qt::AlignVCenter);
        // The force is needed here: part_ already equals part from the initializer list, so
        // without it setPart would return early and leave the symbol, the title and the button
        // blank.
        setPart(part, true);
    }

    MetricPart part() const { return part_; }

    // Called by sync for each surviving row on each update, so an unchanged part must cost nothing
    // and leave an open menu alone.
    void setPart(MetricPart part, bool force = false) {
        if (part == part_ && !force) return;
        part_ = part;
        const MetricID domain = metricID(part);
        symbol_->setSymbol(itemSymbol(domain));
        domain_->setText(QString::fromStdString(StatusItemLayout::title(domain)));
        menuButton_->setText(QString::fromStdString(title(part)));
        menuButton_->setAccessibleName(menuButton_->text());
        // The new title may be wider or narrower than the old one, so the layout has to ask for
        // the size hint again.
        menuButton_->updateGeometry();
    }

private:
    void fill(QMenu& menu) {
        menu.clear();
        // Copied into the actions below, so each acts on the part the menu was opened for, even if
        // sync gives the row another part while the menu is open.
        const MetricPart current = part_;
        for (MetricPart choice : partsOfDomain(metricID(current))) {
            QAction* action = menu.addAction(QString::fromStdString(title(choice)));
            action->setCheckable(true);
            action->setChecked(choice == current);
            // The context object and the captured pointer are the editor, not this row. The edit
            // can lead to a sync that hides this row and schedules its deletion, so the action
            // must not depend on the row.
            connect(action, &QAction::triggered, &editor_, [editor = &editor_, current, choice] {
                editor->edit([&](MenuBarItemConfig& draft) {
                    // current and choice are captured by reference, so the change has to run
                    // before edit returns. The vector is moved out and the result assigned back in
                    // the same statement, so the draft is not left with an emptied list.
                    draft.metrics = replacingPart(std::move(draft.metrics), current, choice);
                });
            });
        }
        menu.addSeparator();
        QAction* remove = menu.addAction(settingsText("Remove Metric"));
        remove->setObjectName(SettingsObjectNames::editorRemoveMetric);
        connect(remove, &QAction::triggered, &editor_, [editor = &editor_, current] {
            editor->edit(
                [&](MenuBarItemConfig& draft) { draft.metrics = removingPart(std::move(draft.metrics), current); });
        });
    }

    MenuBarItemEditor& editor_;
    MetricPart part_;
    SettingsSymbol* symbol_ = nullptr;
    QLabel* domain_ = nullptr;
    SettingsMenuButton* menuButton_ = nullptr;
};

/// One layout option: its title and a live preview of the draft in that layout, filled with the
/// accent colour when chosen.
class MenuBarItemEditor::LayoutChoice final : public QAbstractButton {
public:
    LayoutChoice(MenuBarLayout layout, const Locale& locale) : layout_(layout) {
        setObjectName(QString(SettingsObjectNames::editorLayoutPrefix) +
                      QString::fromUtf8(toRaw(layout).data(), static_cast<qsizetype>(toRaw(layout).size())));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setMinimumHeight(43);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(0);
        auto* name =
            plainLabel(QString::fromStdString(title(layout)), settingsFont(11.5, QFont::Medium), QPalette::WindowText);
        // The label and the preview lie on top of the button; without this attribute they would
        // receive the clicks meant for it.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name, 0, Qt::AlignVCenter);
        row->addSpacing(3);
        row->addStretch(1);
        preview_ = new ReadingPreview({}, {}, locale);
        preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(preview_, 0, Qt::AlignVCenter);
        setAccessibleName(name->text());
    }

    MenuBarLayout layout() const { return layout_; }
    ReadingPreview& preview() const { return *preview_; }

    void setDraft(const MenuBarItemConfig& draft, const MetricsFrame& frame, const SettingsColors& colors) {
        // Only the layout is overridden in the copy. The preview thus shows the draft's own
        // metrics as they would look in this option, whichever layout the draft has now.
        MenuBarItemConfig copy = draft;
        copy.layout = layout_;
        preview_->set(std::move(copy), frame);
        const bool selected = draft.layout == layout_;
        // Skips the work when the selection is unchanged, as on a plain new frame. colored_ is the
        // second trigger: after a theme change the selection is the same, but the ink colour is
        // not.
        if (selected != isChecked() || !colored_) {
            setChecked(selected);
            colored_ = true;
            setForeground(*this, selected ? QColor(Qt::white) : colors.ink);
            update();
        }
    }

    // Only marks the colours as stale; the next setDraft applies them. A caller that changes the
    // theme must therefore run sync afterwards.
    void recolor() { colored_ = false; }

    // The width comes from the layout and the height is fixed. With the Fixed vertical policy the
    // button is 43 high whatever the preview inside asks for.
    QSize sizeHint() const override { return {QAbstractButton::sizeHint().width(), 43}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colors = palette();
        // Inset by half a pixel so that the one-pixel border covers whole pixels: a pen 1 wide
        // centred on 0.5 paints from 0 to 1, where one centred on 0 would be half cut off and
        // blurred.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(colors.color(isChecked() ? SettingsRole::accent : SettingsRole::paper));
        if (isChecked())
            painter.setPen(Qt::NoPen);
        else
            painter.setPen(QPen(colors.color(SettingsRole::border), 1));
        painter.drawRoundedRect(frame, 5, 5);
        if (showsFocusRing(*this)) {
            QColor ring = colors.color(SettingsRole::accent);
            ring.setAlphaF(0.5);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            // One pixel further in than the frame, so the pen, 2 wide and centred on 1.5, covers
            // 0.5 to 2.5 and stays inside the widget.
            painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 5, 5);
        }
    }

private:
    MenuBarLayout layout_;
    ReadingPreview* preview_ = nullptr;
    bool colored_ = false;
};

MenuBarItemEditor::MenuBarItemEditor(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent)
    : QWidget(parent), session_(session), theme_(theme), locale_(systemLocale()) {
    setObjectName(SettingsObjectNames::itemEditor);
    // Taken once and not changed later. sync compares it with the current draft, so a form never
    // shows or relabels itself for another item's draft.
    if (session_.draft()) draftID_ = session_.draft()->id;
    // The order matters: build makes the widgets, the look and colours are applied to them, and
    // the first sync fills them. The observers come last, so no notice can reach a half-built
    // form.
    build();
    applySettingsLook(*this, theme_);
    applyColors();
    sync();
    observation_ = session_.observe([this] { sync(); });
    itemsObservation_ = session_.store().observeItems([this] { sync(); });
}

MenuBarItemEditor::~MenuBarItemEditor() = default;

void MenuBarItemEditor::retire() {
    // Cancelled first, so that no notice can call sync on a form that is hidden and waiting for
    // its deletion.
    observation_.cancel();
    itemsObservation_.cancel();
    hide();
    deleteLater();
}

// Runs once, from the constructor. Titles, texts and states that depend on the draft are left
// empty here, because sync sets them.
void MenuBarItemEditor::build() {
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(22, 22, 22, 22);
    form->setSpacing(12);

    auto* header = new QHBoxLayout;
    title_ = plainLabel({}, settingsFont(20, QFont::DemiBold));
    title_->setObjectName(SettingsObjectNames::editorTitle);
    title_->setAccessibleDescription(QStringLiteral("heading"));
    header->addWidget(title_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* showLabel = plainLabel(settingsText("Show"), settingsFont(12));
    header->addWidget(showLabel, 0, Qt::AlignVCenter);
    header->addSpacing(6);
    show_ = new SettingsSwitch(SettingsSwitch::Size::small);
    show_->setObjectName(SettingsObjectNames::editorShow);
    show_->setAccessibleName(settingsText("Show"));
    showLabel->setBuddy(show_);
    // Uses clicked, not toggled: setChecked in sync emits toggled but not clicked, so a value read
    // from the draft is not written back as an edit.
    connect(show_, &QAbstractButton::clicked, this,
            [this](bool on) { edit([on](MenuBarItemConfig& draft) { draft.visible = on; }); });
    header->addWidget(show_, 0, Qt::AlignVCenter);
    form->addLayout(header);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(18);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(6);
    // emplace_back returns the stored element, so the label is recorded in fieldTitles_ and placed
    // in the layout in one step.
    nameColumn->addWidget(fieldTitles_.emplace_back(fieldTitle("Name")));
    name_ = new QLineEdit;
    name_->setObjectName(SettingsObjectNames::editorName);
    name_->setAccessibleName(settingsText("Name"));
    name_->setFont(settingsFont(13));
    name_->setMinimumHeight(26);
    // Only what the user types goes into the draft; text put back from the draft is not an edit.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([name = text.toStdString()](MenuBarItemConfig& draft) { draft.name = name; });
    });
    nameColumn->addWidget(name_);
    fields->addLayout(nameColumn, 1);
    auto* displayColumn = new QVBoxLayout;
    displayColumn->setSpacing(6);
    displayColumn->addWidget(fieldTitles_.emplace_back(fieldTitle("Display")));
    QStringList displays;
    for (MenuBarDisplay display : allMenuBarDisplays) displays << QString::fromStdString(title(display));
    display_ = new SettingsSegmentedPicker(displays);
    display_->setObjectName(SettingsObjectNames::editorDisplay);
    display_->setAccessibleName(settingsText("Display"));
    display_->setMinimumHeight(26);
    // The segments were added in the order of allMenuBarDisplays, so the index leads straight back
    // to the value; sync makes the reverse step. An index outside the array, such as -1, changes
    // nothing.
    connect(display_, &SettingsSegmentedPicker::idClicked, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(allMenuBarDisplays.size())) return;
        const MenuBarDisplay display = allMenuBarDisplays[static_cast<std::size_t>(index)];
        edit([display](MenuBarItemConfig& draft) { draft.display = display; });
    });
    displayColumn->addWidget(display_);
    fields->addLayout(displayColumn, 1);
    form->addLayout(fields);

    auto* metrics = new QVBoxLayout;
    metrics->setSpacing(3);
    metrics->addWidget(fieldTitles_.emplace_back(fieldTitle("Metrics")));
    // Holds pairs: a divider, then its row. Row i is at layout index 2i + 1 with its divider at
    // 2i. sync relies on this when it takes a row out, so nothing else should be inserted here.
    metricRows_ = new QVBoxLayout;
    metricRows_->setSpacing(3);
    metrics->addLayout(metricRows_);
    metrics->addWidget(settingsDivider());
    addMetric_ = new SettingsMenuButton(settingsText("Add Metric"), "plus");
    addMetric_->setObjectName(SettingsObjectNames::editorAddMetric);
    auto* addMenu = new QMenu(addMetric_);
    addMetric_->setMenu(addMenu);
    // Filled at each opening, because the domains on offer depend on the metrics the draft holds
    // at that moment.
    connect(addMenu, &QMenu::aboutToShow, this, [this] { fillAddMenu(); });
    metrics->addWidget(addMetric_, 0, Qt::AlignLeft);
    full_ = plainLabel(settingsText("Remove a metric to add another."), settingsCaptionFont(), SettingsRole::muted);
    full_->setObjectName(SettingsObjectNames::editorMetricsFull);
    metrics->addWidget(full_);
    form->addLayout(metrics);

    layoutSection_ = new QWidget;
    layoutSection_->setObjectName(SettingsObjectNames::editorLayoutSection);
    auto* layoutColumn = new QVBoxLayout(layoutSection_);
    layoutColumn->setContentsMargins(0, 0, 0, 0);
    layoutColumn->setSpacing(6);
    layoutColumn->addWidget(fieldTitles_.emplace_back(fieldTitle("Layout")));
    auto* choices = new QHBoxLayout;
    choices->setSpacing(8);
    // layouts_ has two slots, and applyColors and sync call through both without a null check.
    // allMenuBarLayouts must therefore hold exactly two layouts; adding one means changing the
    // array's size too.
    for (std::size_t i = 0; i < allMenuBarLayouts.size(); ++i) {
        const MenuBarLayout layout = allMenuBarLayouts[i];
        layouts_[i] = new LayoutChoice(layout, locale_);
        connect(layouts_[i], &QAbstractButton::clicked, this,
                [this, layout] { edit([layout](MenuBarItemConfig& draft) { draft.layout = layout; }); });
        choices->addWidget(layouts_[i], 1);
    }
    layoutColumn->addLayout(choices);
    form->addWidget(layoutSection_);

    form->addStretch(1);
    form->addWidget(settingsDivider());

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = standardButton(settingsText("Cancel"));
    cancel_->setObjectName(SettingsObjectNames::editorCancel);
    // Closes the editor without saving; the page retires this form once the click is over.
    connect(cancel_, &QPushButton::clicked, this, [this] { session_.setDraft(std::nullopt); });
    buttons->addWidget(cancel_, 0, Qt::AlignVCenter);
    primary_ = new QPushButton;
    primary_->setObjectName(SettingsObjectNames::editorSave);
    SettingsPrimaryButtonStyle::apply(*primary_);
    connect(primary_, &QPushButton::clicked, this, [this] {
        // The enabled state dates from the last sync, so the draft is tested again at the click.
        // The presence check must come first, since isStorable reads the draft.
        if (session_.draft() && MenuBarItemStore::isStorable(*session_.draft())) session_.saveDraft();
    });
    // Return saves only while the button can be seen and pressed: a shortcut on a hidden or
    // disabled widget does not fire.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), primary_);
        connect(shortcut, &QShortcut::activated, primary_, &QPushButton::click);
    }
    buttons->addWidget(primary_, 0, Qt::AlignVCenter);
    form->addLayout(buttons);
}

// sync has to follow applyColors, which only marks the layout choices as stale. It also builds
// their new colours from theme_, so theme_ is set first.
void MenuBarItemEditor::setTheme(VexaTheme theme) {
    theme_ = theme;
    applySettingsLook(*this, theme_);
    applyColors();
    sync();
}

void MenuBarItemEditor::applyColors() {
    for (auto* choice : layouts_) choice->recolor();
}

// The single way by which the form's fields, rows and menus change the draft. Nothing here touches
// a widget; the form catches up through sync.
void MenuBarItemEditor::edit(const std::function<void(MenuBarItemConfig&)>& change) { session_.editDraft(change); }

// Without a draft the menu stays empty. Entries show the domain's title, but each adds that
// domain's primary part, placed last in the draft; another part is then picked in the new row's
// own menu.
void MenuBarItemEditor::fillAddMenu() {
    QMenu* menu = addMetric_->menu();
    menu->clear();
    if (!session_.draft()) return;
    for (MetricPart part : addableParts(session_.draft()->metrics)) {
        QAction* action = menu->addAction(QString::fromStdString(StatusItemLayout::title(metricID(part))));
        connect(action, &QAction::triggered, this,
                [this, part] { edit([part](MenuBarItemConfig& draft) { draft.metrics.push_back(part); }); });
    }
}

// Safe to repeat at any rate: most setters are guarded by a comparison, so a new frame causes no
// needless repaint or layout and leaves the cursor and the focus alone.
void MenuBarItemEditor::sync() {
    const auto& draft = session_.draft();
    if (!draft || draft->id != draftID_) return;  // the page retires the form

    const QString heading = settingsText(session_.isEditingExistingItem() ? "Edit Item" : "New Item");
    if (title_->text() != heading) title_->setText(heading);
    if (show_->isChecked() != draft->visible) show_->setChecked(draft->visible);

    const QString name = QString::fromStdString(draft->name);
    // Putting back the text the field already holds would move the cursor to the end.
    if (name_->text() != name) name_->setText(name);
    const QString placeholder = QString::fromStdString(draft->defaultName());
    if (name_->placeholderText() != placeholder) name_->setPlaceholderText(placeholder);
    // The position in the array is the segment's index: a draft whose display is the second entry
    // selects segment 1.
    const auto display = std::find(allMenuBarDisplays.begin(), allMenuBarDisplays.end(), draft->display);
    const int displayIndex = static_cast<int>(display - allMenuBarDisplays.begin());
    if (display_->selectedIndex() != displayIndex) display_->setSelectedIndex(displayIndex);

    const std::vector<MetricPart>& metrics = draft->metrics;
    // Rows go from the end whichever part was removed, and the loop below re-points the rest.
    // Removing A from {A, B, C} retires the third row, then rows 0 and 1 are set to B and C.
    while (rows_.size() > metrics.size()) {
        // The row whose menu removed the part may still be running that menu's action.
        MetricRow* gone = rows_.back();
        rows_.pop_back();
        // The divider sits directly before its row in the layout. It has to be looked up before
        // either is removed, because removal shifts the indexes.
        QWidget* divider = metricRows_->itemAt(metricRows_->indexOf(gone) - 1)->widget();
        for (QWidget* widget : {divider, static_cast<QWidget*>(gone)}) {
            metricRows_->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
    }
    // Worked out before the loop, which makes rows_ as long as metrics and would hide the
    // difference.
    const bool added = rows_.size() < metrics.size();
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        if (i < rows_.size()) {
            rows_[i]->setPart(metrics[i]);
            continue;
        }
        metricRows_->addWidget(settingsDivider());
        auto* row = new MetricRow(*this, metrics[i]);
        rows_.push_back(row);
        metricRows_->addWidget(row);
    }
    if (added) applySettingsLook(*this, theme_);  // the new rows take the form's style
    // Uses at least, not equals, so a draft that already holds more than the maximum is shown in
    // full but cannot grow.
    const bool full = metrics.size() >= maximumItemMetrics;
    // The button should be enabled exactly when the item is not full, so equal values mean that it
    // is out of step. The next line applies the same test to the hint, which is visible only when
    // full.
    if (addMetric_->isEnabled() == full) addMetric_->setEnabled(!full);
    if (full_->isHidden() == full) full_->setVisible(full);

    const bool layouts = metrics.size() >= 2;
    // isHidden reports the widget's own flag. isVisible would also be false while the window is
    // not shown, and would cause a needless call each time.
    if (layoutSection_->isHidden() == layouts) layoutSection_->setVisible(layouts);
    // With no metric or one there is nothing to arrange, so the section is hidden and its previews
    // are not kept up to date. They are refreshed here in the same pass that shows them.
    if (layouts) {
        const SettingsColors colors = SettingsColors::of(theme_);
        for (auto* choice : layouts_) choice->setDraft(*draft, session_.previewFrame(), colors);
    }

    const QString save = settingsText(session_.isEditingExistingItem() ? "Done" : "Add Item");
    if (primary_->text() != save) primary_->setText(save);
    // Checked on each sync, so the button follows the typing. Disabling it also stops the Return
    // and Enter shortcuts made in build.
    const bool valid = MenuBarItemStore::isStorable(*draft);
    if (primary_->isEnabled() != valid) primary_->setEnabled(valid);
}

}  // namespace vexa
