/*
 * Draws a mock menu bar from the settings session and keeps it current. Two observers, one on the
 * session and one on the store's items, lead to the same sync, which reads the draft, the
 * selection and the preview frame anew, matches items to entries by identifier and then refreshes
 * the clock. A click goes the other way: it asks the session to begin an edit, and the entries
 * change when sync next runs. A change of theme only restyles the strip and runs no sync.
 */
#include "Vexa/Settings/Views/MenuBarPreviewStrip.h"

#include <algorithm>
#include <chrono>

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Vexa/Platform/Qt/QtLocale.h"
#include "Vexa/Platform/Qt/Symbols.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/ElidedLabel.h"
#include "Vexa/Settings/Views/ReadingPreview.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

namespace vexa {

// Trims the locale's own pattern instead of building one, so the order of its parts and any AM/PM
// marker stay: "h:mm:ss AP" becomes "h:mm AP". A pattern without seconds passes through unchanged.
QString previewClockText(Date time, const QLocale& locale) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QTime local = QDateTime::fromMSecsSinceEpoch(milliseconds).time();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Some locales' short form still carries seconds; the strip shows hour and minute.
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return locale.toString(local, format);
}

/// One item of the strip: its reading preview on a rounded ground, light when it is the focused
/// item. A button (opening the editor on the item) only while no item is being edited. It fills
/// the strip's ground under it itself, so that a new reading repaints the entry and its preview
/// and not the header under them.
class MenuBarPreviewEntry final : public QAbstractButton {
public:
    MenuBarPreviewEntry(const MenuBarItemConfig& item, const MetricsFrame& frame, const Locale& locale, QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(QString(SettingsObjectNames::previewEntryPrefix) + QString::fromStdString(item.id));
        preview_ = new ReadingPreview(item, frame, locale, this);
        // The preview is as large as the button and lies over it, so it would take the mouse
        // events; letting them through is what makes the button clickable.
        preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedSize(preview_->size());
        // The header's ground: the theme's accent, which the settings palette gives as well.
        setBackgroundRole(SettingsRole::accent);
        setAutoFillBackground(true);
    }

    const std::string& id() const { return preview_->item().id; }
    bool focused() const { return focused_; }
    bool interactive() const { return interactive_; }
    ReadingPreview& preview() const { return *preview_; }

    void set(const MenuBarItemConfig& item, const MetricsFrame& frame, bool focused, bool interactive) {
        // A new frame alone leaves the name and the tip as they are.
        const bool described = described_ && interactive == interactive_ && item == preview_->item();
        // Comes after the comparison above, which needs the item the preview held until now.
        preview_->set(item, frame);
        // A reading can change the preview's size, and the button has to follow it.
        if (size() != preview_->size()) setFixedSize(preview_->size());
        if (focused != focused_) {
            focused_ = focused;
            update();
        }
        // The first call always gets here: the constructor has already given the preview this
        // item, but described_ is still false.
        if (!described) {
            described_ = true;
            const QString name = QString::fromStdString(item.displayName());
            if (accessibleName() != name) setAccessibleName(name);
            const QString tip = interactive ? plainToolTip(name) : QString();
            if (toolTip() != tip) setToolTip(tip);
        }
        if (interactive != interactive_) {
            interactive_ = interactive;
            setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
            setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
            setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!focused_ && !showsFocusRing(*this)) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // 0.18 * 255 is 45.9, so the focused ground has an alpha of 46. An entry that has only the
        // keyboard focus gets alpha 0, and just its ring shows.
        painter.setBrush(QColor(255, 255, 255, focused_ ? qRound(0.18 * 255) : 0));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        if (showsFocusRing(*this)) {
            painter.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
            painter.setBrush(Qt::NoBrush);
            // Inset by 1 so that the 1.5-wide stroke, which reaches 0.75 to either side of its
            // path, stays within the widget.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    ReadingPreview* preview_ = nullptr;
    bool focused_ = false;
    bool interactive_ = true;
    bool described_ = false;
};

MenuBarPreviewStrip::MenuBarPreviewStrip(MenuBarSettingsSession& session, std::optional<Date> clock, VexaTheme theme,
                                         QWidget* parent)
    : QWidget(parent), session_(session), clock_(clock), theme_(theme), locale_(systemLocale()) {
    setObjectName(SettingsObjectNames::previewStrip);
    setFixedHeight(stripHeight);
    setFont(settingsFont(12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);

    auto* title = new ElidedLabel(1);
    title->setFullText(settingsText("Menu Bar Preview"));
    title->setFont(settingsFont(11.5));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    title->setObjectName(SettingsObjectNames::previewStripTitle);
    title_ = title;
    row->addWidget(title_);
    addFlexibleSpace(*row, 12);

    // The entries have a layout of their own, so that taking them out and adding them again leaves
    // the title, symbols and clock in place.
    entries_ = new QHBoxLayout;
    entries_->setSpacing(9);
    row->addLayout(entries_);
    for (const char* symbol : {"wifi", "battery.75percent", "slider.horizontal.3"})
        row->addWidget(new SettingsSymbol(symbol, 15, 1), 0, Qt::AlignVCenter);
    clockLabel_ = plainLabel({}, settingsFont(12, QFont::Normal, true), QPalette::WindowText);
    clockLabel_->setObjectName(SettingsObjectNames::previewClock);
    clockLabel_->setContentsMargins(5, 0, 0, 0);
    row->addWidget(clockLabel_);

    // The look goes on first and the strip's own choices after it, so that they have the last
    // word: no fill, which lets the header's ground show, and then the colours. setTheme keeps the
    // same order.
    applySettingsLook(*this, theme_);
    setAutoFillBackground(false);
    applyColors();
    sync();
    observation_ = session_.observe([this] { sync(); });
    itemsObservation_ = session_.store().observeItems([this] { sync(); });
}

// The observations are declared last and so are destroyed first, while the maps and pointers that
// sync uses still exist.
MenuBarPreviewStrip::~MenuBarPreviewStrip() = default;

void MenuBarPreviewStrip::setTheme(VexaTheme theme) {
    theme_ = theme;
    applySettingsLook(*this, theme_);
    setAutoFillBackground(false);
    applyColors();
}

void MenuBarPreviewStrip::applyColors() {
    setForeground(*this, Qt::white);
    setForeground(*title_, SettingsColors::of(theme_).lightInk);
}

std::vector<std::string> MenuBarPreviewStrip::entryIDs() const {
    std::vector<std::string> ids;
    for (auto* entry : order_) ids.push_back(entry->id());
    return ids;
}

void MenuBarPreviewStrip::sync() {
    const auto& draft = session_.draft();
    // The item under edit takes the focus from the selected one; with neither, no entry is
    // focused.
    const std::optional<MenuBarItemConfig> focus = draft ? draft : session_.selected();
    const MetricsFrame& frame = session_.previewFrame();
    const bool interactive = !draft.has_value();

    // `wanted` holds the new order and `kept` the new index. Each entry used again is taken out of
    // byID_, so what is left there after the loop belongs to items that are gone.
    std::vector<MenuBarPreviewEntry*> wanted;
    std::map<std::string, MenuBarPreviewEntry*> kept;
    for (const MenuBarItemConfig& item : session_.previewItems()) {
        MenuBarPreviewEntry* entry = nullptr;
        if (auto found = byID_.find(item.id); found != byID_.end()) {
            entry = found->second;
            byID_.erase(found);
        } else {
            entry = new MenuBarPreviewEntry(item, frame, locale_, this);
            // The handler outlives this pass, so it holds a copy of the identifier and asks for
            // the draft at the time of the click.
            const std::string id = item.id;
            connect(entry, &QAbstractButton::clicked, this, [this, id] {
                if (!session_.draft()) session_.beginEdit(id);
            });
        }
        // New entries need this call as well: the constructor sets neither the focus nor the name
        // and tip.
        entry->set(item, frame, focus && focus->id == item.id, interactive);
        kept[item.id] = entry;
        wanted.push_back(entry);
    }
    // An entry may be the one whose click led here: it goes once the click is over.
    for (auto& [id, gone] : byID_) {
        entries_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    byID_ = std::move(kept);
    // Compares pointers, so a frame with the same items in the same order leaves the layout alone.
    // Going from A, B, C to A, C differs: both are taken out and added again in order, and order_
    // drops its pointer to B before B is deleted.
    if (wanted != order_) {
        for (auto* entry : wanted) entries_->removeWidget(entry);
        for (auto* entry : wanted) {
            entries_->addWidget(entry, 0, Qt::AlignVCenter);
            entry->show();
        }
        order_ = std::move(wanted);
    }

    // Local time is made anew only when the minute changes (time zones are whole minutes off
    // UTC): converting it looks at the system's zone file every time.
    const Date shown = clock_.value_or(frame.timestamp);
    // Whole minutes, rounded down: 90 and 119 seconds both give 1, 120 gives 2.
    const auto minute = std::chrono::floor<std::chrono::minutes>(shown.time_since_epoch()).count();
    const QLocale locale = QLocale::system();
    // clockMinute_ is empty at first, so the first pass always sets the text. This return skips
    // only the clock, and any later step added below it would be skipped too.
    if (minute == clockMinute_ && locale == clockLocale_) return;
    clockMinute_ = minute;
    clockLocale_ = locale;
    const QString time = previewClockText(shown, locale);
    if (clockLabel_->text() != time) clockLabel_->setText(time);
}

}  // namespace vexa
