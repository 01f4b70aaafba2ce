/*
 * Builds a scrolling page whose controls write straight to the preferences and are then set from
 * them again. build() creates and wires the widgets once, and sync() copies the preferences into
 * them, after construction and at each notification. Handlers that might leave a control out of
 * step with the stored value put it right themselves. Login status is also refreshed when the page
 * is shown or the application becomes active, since it can change outside the application.
 * ThemeCard and InsetTag paint themselves from the palette, except for a card's miniature, which
 * uses its own theme's colours.
 */
#include "Vexa/Settings/Views/GeneralSettingsView.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/Symbols.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/Settings/Views/SettingsSegmentedPicker.h"
#include "Vexa/Settings/Views/SettingsSwitch.h"

namespace vexa {

std::optional<std::string> loginCaption(bool needsApproval, bool changeFailed) {
    if (needsApproval) return L10n::text("Approval is needed in Login Items.");
    if (changeFailed) return L10n::text("Meridune couldn\u2019t change its login item.");
    return std::nullopt;
}

std::string intervalLabel(SamplingInterval interval) { return L10n::text("%lld s", toRaw(interval)); }

std::string themeName(VexaTheme theme) {
    switch (theme) {
        case VexaTheme::cobalt: return L10n::text("Cobalt");
        case VexaTheme::graphite: return L10n::text("Graphite");
        case VexaTheme::juniper: return L10n::text("Juniper");
    }
    // Reached only by a value that none of the cases names; it then shows the raw name instead of
    // a localized one.
    return std::string(toRaw(theme));
}

// With a fraction of 0.7 and 100 units on offer, the capsule is 70 wide and 2 high, its corner
// radius of 1 rounding the ends fully. There is no pen, because an outline would thicken so thin a
// line. The painter's state is restored for the caller.
void UnevenPreviewLine::draw(QPainter& painter, const QRectF& available) const {
    const QRectF capsule(available.topLeft(), QSizeF(fraction * available.width(), height));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, height / 2, height / 2);
    painter.restore();
}

/// One theme's card: a miniature of the window in the card's own colours, then the theme's name.
/// The frame, outline and name take the window's current colours from the palette.
class ThemeCard final : public QAbstractButton {
public:
    // These measures are shared by sizeHint() and the painting code, so a change here moves both
    // together.
    static constexpr int padding = 7;
    static constexpr int miniatureHeight = 69;
    static constexpr int titleBarHeight = 17;
    static constexpr int blockWidth = 74;
    static constexpr int spacing = 6;
    static constexpr int nameHeight = 16;

    ThemeCard(VexaTheme theme, QWidget* parent) : QAbstractButton(parent), theme_(theme) {
        setObjectName(QString(SettingsObjectNames::themeCardPrefix) + QString::fromUtf8(toRaw(theme)));
        // The checked state stands for the selection. A click toggles it before clicked() is
        // emitted, so pressing the chosen card unchecks it until the page's sync() runs.
        setCheckable(true);
        setText(QString::fromStdString(themeName(theme)));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        // The keyboard can reach the card with Tab, but a mouse click does not give it focus.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    VexaTheme theme() const { return theme_; }

    // The height is 7 + 69 + 6 + 16 + 7 = 105 and is fixed by the size policy; the width of 160 is
    // only a preference, as cards share the row's width.
    QSize sizeHint() const override { return {160, padding + miniatureHeight + spacing + nameHeight + padding}; }

protected:
    // QAbstractButton draws nothing itself, so the whole card is painted here, back to front:
    // frame, miniature, name, check mark, focus ring.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QPalette& current = palette();
        const bool selected = isChecked();

        // Frame and outline, drawn inside the card's bounds.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The half-unit inset of the frame keeps the outline, which is 1 wide and centred on its
        // path, from being cut off at the widget's edge.
        painter.setPen(QPen(current.color(selected ? SettingsRole::accent : SettingsRole::border), 1));
        painter.setBrush(current.color(SettingsRole::paper));
        painter.drawRoundedRect(frame, 6, 6);

        drawMiniature(painter, QRectF(padding, padding, width() - 2 * padding, miniatureHeight));

        // The name starts at 7 + 69 + 6 = 82 and ends at 98, which leaves the bottom padding of 7.
        const QRectF name(padding, padding + miniatureHeight + spacing, width() - 2 * padding, nameHeight);
        const QColor nameColor = current.color(selected ? SettingsRole::accent : SettingsRole::ink);
        painter.setPen(nameColor);
        painter.setFont(settingsFont(12, QFont::DemiBold));
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, text());
        if (selected) {
            // The mark sits flush with the right end of the name's row and is centred on its
            // height, from 83.5 to 96.5.
            const double mark = 13;
            Symbols::draw(painter, "checkmark.circle.fill",
                          QRectF(name.right() - mark, name.center().y() - mark / 2, mark, mark));
        }
        // Drawn last so that it lies over the outline. The inset of 1 keeps the pen of width 2
        // inside the widget, and half opacity lets the outline show through.
        if (showsFocusRing(*this)) {
            QColor ring = current.color(SettingsRole::accent);
            ring.setAlphaF(0.5);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }

private:
    // Paints with the colours of the card's own theme, whichever theme the window uses. The
    // rounded clip trims the square fills at the corners; restore() lifts it again, or it would
    // also cut off the name, mark and focus ring painted afterwards.
    void drawMiniature(QPainter& painter, const QRectF& area) const {
        const SettingsColors own = SettingsColors::of(theme_);
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(area, 4, 4);
        painter.setClipPath(clip);
        painter.setPen(Qt::NoPen);

        const QRectF titleBar(area.left(), area.top(), area.width(), titleBarHeight);
        painter.fillRect(titleBar, own.accent);
        painter.setPen(own.lightInk);
        const QRectF titleText = titleBar.adjusted(7, 0, -7, 0);
        painter.setFont(settingsFont(7, QFont::Medium));
        painter.drawText(titleText, Qt::AlignLeft | Qt::AlignVCenter, settingsText("Menu Bar Preview"));
        painter.setFont(settingsFont(8, QFont::Normal, true));
        painter.drawText(titleText, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("18.2G"));

        // QRectF::bottom() is exactly top plus height, so the body meets the title bar without a
        // gap. It gets 69 - 17 = 52 units of height.
        const double bodyTop = titleBar.bottom();
        const double bodyHeight = area.bottom() - bodyTop;
        const QRectF block(area.left(), bodyTop, blockWidth, bodyHeight);
        painter.fillRect(block, own.deep);
        painter.setPen(Qt::white);
        painter.setFont(settingsFont(16, QFont::Medium, true));
        painter.drawText(block, Qt::AlignCenter, QStringLiteral("18.2G"));

        // The sheet takes the width the block leaves: in a card 160 wide the area is 146, so the
        // sheet is 146 - 74 = 72.
        const QRectF sheet(block.right(), bodyTop, area.right() - block.right(), bodyHeight);
        painter.fillRect(sheet, own.paper);
        const std::array<UnevenPreviewLine, 3> lines = {
            UnevenPreviewLine{0.7, own.lightInk},
            UnevenPreviewLine{0.47, own.lightInk},
            UnevenPreviewLine{0.58, own.lightInk},
        };
        // Three lines of 2 and two gaps of 6 make 18. The gap of 6 appears again in the loop's
        // step, so the two must change together.
        const double stackHeight = 3 * UnevenPreviewLine::height + 2 * 6;
        const QRectF room = sheet.adjusted(9, 9, -9, -9);
        // Centres the stack: the room is 52 - 18 = 34 high, so the first line starts (34 - 18) / 2
        // = 8 below its top.
        double y = room.top() + (room.height() - stackHeight) / 2;
        for (const auto& line : lines) {
            line.draw(painter, QRectF(room.left(), y, room.width(), UnevenPreviewLine::height));
            y += UnevenPreviewLine::height + 6;
        }
        painter.restore();
    }

    VexaTheme theme_;
};

namespace {

// A fixed text on a rounded `inset` ground: a value shown with no choice to make.
class InsetTag final : public QLabel {
public:
    explicit InsetTag(const QString& text) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(settingsFont(12, QFont::Medium));
        // The margins widen the label's size hint, leaving a border of ground around the text.
        setContentsMargins(12, 5, 12, 5);
    }

protected:
    // The ground goes first so that the text lies on top. The inner block ends this painter before
    // QLabel opens its own, since a widget can have only one active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette().color(SettingsRole::inset));
            painter.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        QLabel::paintEvent(event);
    }
};

QLabel* sectionTitle(const std::string& key) {
    auto* title = plainLabel(settingsText(key), settingsFont(19, QFont::DemiBold));
    title->setAccessibleDescription(QStringLiteral("heading"));
    return title;
}

// A row of the behaviour section: title and detail on the left, the control on the right, a
// divider below. The text is for the eyes: the control carries the title as its own name.
QWidget* behaviorRow(const std::string& titleKey, const std::string& detailKey, QWidget* control,
                     const char* detailName = nullptr) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(10, 9, 10, 9);
    line->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(settingsText(titleKey), settingsFont(12, QFont::DemiBold)));
    auto* detail = plainLabel(settingsText(detailKey), settingsFont(11), SettingsRole::muted);
    // Without a detailName the label keeps an empty object name.
    if (detailName) detail->setObjectName(detailName);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    // The stretch gives spare width to the texts, so the control keeps to the right edge.
    line->addLayout(texts, 1);
    control->setAccessibleName(settingsText(titleKey));
    line->addWidget(control, 0, Qt::AlignVCenter);
    // The labels and the control get row as their parent here, when their layout joins row's own;
    // from then on row deletes them.
    column->addLayout(line);
    column->addWidget(settingsDivider());
    return row;
}

}  // namespace

GeneralSettingsView::GeneralSettingsView(GeneralPreferences& preferences, Workspace& workspace, VexaTheme theme,
                                         QWidget* parent)
    : QScrollArea(parent), preferences_(preferences), workspace_(workspace), theme_(theme) {
    setObjectName(SettingsObjectNames::generalPage);
    // Must run before build(), which uses the result to decide whether the "Open Login Items"
    // button is visible. The search happens once, so a tool installed later is not picked up by
    // this page.
    for (auto identifier : startupToolIdentifiers) {
        if (workspace_.applicationLocation(identifier)) {
            startupTool_ = std::string(identifier);
            break;
        }
    }
    build();
    // Needs the widgets that build() creates, as it uses their pointers without a null test.
    sync();
    observation_ = preferences_.observe([this] { sync(); });
    // An approval given in the desktop's settings shows when the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A hidden page skips the refresh; showEvent() makes up for it when the page appears.
        if (state == Qt::ApplicationActive && isVisible()) preferences_.refreshLoginStatus();
    });
    applySettingsLook(*this, theme_);
}

// Recolours the page only. Which card is checked follows the stored preference through sync(), not
// this value.
void GeneralSettingsView::setTheme(VexaTheme theme) {
    theme_ = theme;
    applySettingsLook(*this, theme_);
}

// Meant to run once, from the constructor; values are left to sync(). The cards and switches are
// wired to clicked(), which setChecked() does not emit, so sync() can update them without writing
// back to the preferences.
void GeneralSettingsView::build() {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new QWidget;
    // setWidget() turns on background filling for the content, and this role makes the fill the
    // theme's paper colour.
    content->setBackgroundRole(SettingsRole::paper);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(24, 20, 24, 20);
    page->setSpacing(20);

    // Appearance.
    auto* appearance = new QVBoxLayout;
    appearance->setSpacing(10);
    appearance->addWidget(sectionTitle("Appearance"));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // cards_ holds 3 pointers and sync() uses each one, so the theme list and the array must keep
    // the same length.
    for (std::size_t i = 0; i < allVexaThemes.size(); ++i) {
        const VexaTheme cardTheme = allVexaThemes[i];
        auto* card = new ThemeCard(cardTheme, content);
        cards_[i] = card;
        cards->addWidget(card, 1);
        connect(card, &QAbstractButton::clicked, this, [this, cardTheme] {
            preferences_.setTheme(cardTheme);
            // A press on the chosen card changes nothing and tells nobody: put the selection back.
            sync();
        });
    }
    appearance->addLayout(cards);
    auto* note = plainLabel(settingsText("Themes apply to Meridune windows and panels. Menu bar items follow macOS."),
                            settingsFont(11), SettingsRole::muted);
    note->setObjectName(SettingsObjectNames::themeNote);
    note->setWordWrap(true);
    appearance->addWidget(note);
    page->addLayout(appearance);

    // App behavior.
    auto* behavior = new QVBoxLayout;
    behavior->setSpacing(0);
    behavior->addWidget(sectionTitle("App behavior"));
    behavior->addSpacing(10);
    behavior->addWidget(settingsDivider());

    QStringList intervalLabels;
    // Segments follow the order of allSamplingIntervals, so a segment's index is also the
    // interval's index, both in the click handler and in sync().
    for (auto interval : allSamplingIntervals) intervalLabels << QString::fromStdString(intervalLabel(interval));
    interval_ = new SettingsSegmentedPicker(intervalLabels);
    interval_->setObjectName(SettingsObjectNames::intervalPicker);
    interval_->setFixedWidth(155);
    connect(interval_, &SettingsSegmentedPicker::idClicked, this, [this](int index) {
        // The range is tested before the cast, since -1 would turn into a huge unsigned index.
        if (index >= 0 && index < static_cast<int>(allSamplingIntervals.size()))
            preferences_.setInterval(allSamplingIntervals[static_cast<std::size_t>(index)]);
    });
    behavior->addWidget(behaviorRow("Sampling interval", "How often Meridune updates readings.", interval_));

    login_ = new SettingsSwitch;
    login_->setObjectName(SettingsObjectNames::loginSwitch);
    // The switch has already flipped when clicked() arrives, so `on` is the state the user asks
    // for.
    connect(login_, &QAbstractButton::clicked, this, [this](bool on) {
        preferences_.setOpensAtLogin(on);
        // The switch shows what the system did, not what was asked: a failure leaves it off.
        login_->setChecked(preferences_.opensAtLogin());
    });
    behavior->addWidget(behaviorRow("Launch at login", "Start Meridune when you sign in.", login_));

    // Caption and button share one widget, so sync() can show or hide them together.
    loginCaptionLine_ = new QWidget;
    loginCaptionLine_->setObjectName(SettingsObjectNames::loginCaptionLine);
    auto* captionLine = new QHBoxLayout(loginCaptionLine_);
    captionLine->setContentsMargins(0, 6, 0, 6);
    captionLine->setSpacing(12);
    loginCaption_ = plainLabel({}, settingsCaptionFont(), SettingsRole::muted);
    loginCaption_->setObjectName(SettingsObjectNames::loginCaption);
    captionLine->addWidget(loginCaption_, 0, Qt::AlignVCenter);
    auto* openButton = standardButton(settingsText("Open Login Items"));
    openButton->setObjectName(SettingsObjectNames::openLoginItems);
    openButton->setVisible(startupTool_.has_value());
    connect(openButton, &QPushButton::clicked, this, [this] { openLoginItems(); });
    captionLine->addWidget(openButton, 0, Qt::AlignVCenter);
    captionLine->addStretch(1);
    behavior->addWidget(loginCaptionLine_);

    auto* language = new InsetTag(settingsText("System Default"));
    language->setObjectName(SettingsObjectNames::language);
    behavior->addWidget(
        behaviorRow("Language", "Use the macOS language preference.", language, SettingsObjectNames::languageDetail));
    // Has to follow behaviorRow(), which names the control after the row's title; this replaces
    // "Language" with the value itself.
    language->setAccessibleName(language->text());  // a value to read, not a control

    shortcut_ = new SettingsSwitch;
    shortcut_->setObjectName(SettingsObjectNames::shortcutSwitch);
    connect(shortcut_, &QAbstractButton::clicked, this, [this](bool on) {
        preferences_.setShortcutEnabled(on);
        // Reads the preference back, so the switch ends up showing the stored value even if it
        // differs from the request.
        shortcut_->setChecked(preferences_.shortcutEnabled());
    });
    behavior->addWidget(behaviorRow("Panel shortcut", "Press \u2303\u2325G to open the first menu bar item.", shortcut_,
                                    SettingsObjectNames::shortcutDetail));

    shortcutUnavailable_ =
        plainLabel(settingsText("The panel shortcut is unavailable."), settingsCaptionFont(), SettingsRole::muted);
    shortcutUnavailable_->setObjectName(SettingsObjectNames::shortcutUnavailable);
    shortcutUnavailable_->setContentsMargins(0, 6, 0, 6);
    behavior->addWidget(shortcutUnavailable_);
    page->addLayout(behavior);
    page->addStretch(1);

    // Comes last because the content's layout should be in place before this call; the scroll area
    // then owns the content.
    setWidget(content);
}

void GeneralSettingsView::sync() {
    // The cards are not an exclusive group, so comparing each one with the preference is what
    // unchecks the previous choice.
    for (auto* card : cards_) card->setChecked(card->theme() == preferences_.theme());
    // If no listed interval equals the preference, the picker keeps its present segment.
    for (std::size_t i = 0; i < allSamplingIntervals.size(); ++i)
        if (allSamplingIntervals[i] == preferences_.interval()) interval_->setSelectedIndex(static_cast<int>(i));
    login_->setChecked(preferences_.opensAtLogin());
    // The text and the visibility of the line come from the same optional, so an empty caption
    // never leaves a blank line with a button.
    const auto caption = loginCaption(preferences_.loginNeedsApproval(), preferences_.loginChangeFailed());
    loginCaption_->setText(caption ? QString::fromStdString(*caption) : QString());
    loginCaptionLine_->setVisible(caption.has_value());
    shortcut_->setChecked(preferences_.shortcutEnabled());
    shortcutUnavailable_->setVisible(preferences_.shortcutUnavailable());
}

// Asks for a fresh login status on each show, covering changes made while the page was hidden.
void GeneralSettingsView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    preferences_.refreshLoginStatus();
}

void GeneralSettingsView::openLoginItems() {
    // Does nothing when no startup tool was found, as there is then no identifier to launch.
    if (startupTool_) workspace_.launch(*startupTool_);
}

}  // namespace vexa
