/*
 * Paints and updates the coloured summary column beside the item settings. MenuBarSummary builds
 * its widgets once, then sync() pulls the focused item from the session and pushes it down: name
 * to the label, one reading to each tile, the item to the width section. The children hold only
 * what they were last given and compare it with the new value, so a sync that changes nothing
 * costs little. Texts in the tiles are shaped lazily at paint time and kept until their text, size
 * or width changes. The free functions at the top hold the arithmetic for sizes and for the meter.
 */
#include "Vexa/Settings/Views/MenuBarSummary.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtLocale.h"
#include "Vexa/Platform/Qt/ShapedLine.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/ElidedLabel.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/StatusItems/StatusItemLayout.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

namespace vexa {

// NaN and infinity have no defined conversion to long long, so they are replaced by 0 and read "0
// pt".
std::string widthText(double points) {
    const double whole = std::isfinite(points) ? std::trunc(points) : 0;
    return L10n::text("%lld pt", static_cast<long long>(whole));
}

// Both conditions must hold for 56: a stacked item with a single part still gets 72.
double referenceWidth(const MenuBarItemConfig& item) {
    return item.metrics.size() >= 2 && item.layout == MenuBarLayout::stacked ? 56 : 72;
}

// On a 244-point track, an item 36 wide against 72 fills 122; one 90 wide fills 305, so callers
// must limit the result before drawing. A reference of zero or less gives 0 instead of dividing by
// it.
double meterFill(double trackWidth, double width, double reference) {
    if (reference <= 0) return 0;
    return trackWidth * width / reference;
}

// Returns the knob's left edge, half a knob before the bar's end. On a 244-point track a fill of
// 122 gives 119, a fill of 0 gives 0 rather than -3, and a fill of 305 gives 238, the last place
// where the whole knob fits.
double knobOffset(double trackWidth, double fill) {
    constexpr double knob = 6;
    return std::min(trackWidth - knob, std::max(fill - knob / 2, 0.0));
}

// A count of 0 also yields 58, though sync() returns before asking when the item has no parts.
double tileFontSize(std::size_t partCount) {
    if (partCount <= 1) return 58;
    if (partCount == 2) return 34;
    return 23;
}

namespace {

void setText(QLabel& label, const QString& text) {
    if (label.text() != text) label.setText(text);
}

// Sets the colour for all three groups so the ground stays the same when the window loses focus or
// the widget is disabled. A plain QWidget paints its Window colour only with auto-fill on, and
// children without a Window colour of their own inherit this one.
void fillBackground(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

}  // namespace

/// One reading of the focused item: the value in large type (shrunk to fit down to 52 % of its
/// size, then elided) over the part's title. For accessibility a single element named by the
/// domain, valued by the spoken reading.
class MenuBarReadingTile final : public QWidget {
public:
    static constexpr int spacing = 8;

    MenuBarReadingTile() {
        // The Ignored policy keeps a long reading from widening the column: tiles share the row by
        // their equal stretch, and the text is fitted to whatever width results. The height comes
        // from set().
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The summary's ground (its window colour) filled under the texts: a new reading repaints
        // the tile without the summary under it.
        setAutoFillBackground(true);
    }

    // Takes a new reading and drops only the shaped lines it makes stale; the next paint shapes
    // them again. The comparisons need the old members, so the resets come before the assignments.
    void set(const StatusItemRenderer::Reading& reading, MetricPart part, double points) {
        const QString value = QString::fromStdString(reading.text);
        const QString partTitle = QString::fromStdString(title(part));
        if (value != value_ || partTitle != title_ || points != points_) {
            // A new reading leaves the title as it was fitted.
            if (fitted_ && partTitle != title_) fitted_->titleLine.reset();
            if (fitted_ && (value != value_ || points != points_)) fitted_->valueLine.reset();
            value_ = value;
            title_ = partTitle;
            if (points != points_) {
                points_ = points;
                setProperty("points", points);
                // The height is taken from the full point size, not the shrunk one, so a reading
                // that has to shrink does not make the tile jump. points_ starts at 0, so the
                // first call with a real size sets it.
                setFixedHeight(QFontMetrics(valueFont(points_)).height() + spacing +
                               QFontMetrics(titleFont()).height());
            }
            update();
        }
        // Checked apart from the drawn texts, because the spoken form can change while the
        // displayed text stays the same.
        const QString domain = QString::fromStdString(StatusItemLayout::title(metricID(part)));
        if (accessibleName() != domain) setAccessibleName(domain);
        const QString spoken = QString::fromStdString(reading.spoken);
        if (accessibleDescription() != spoken) setAccessibleDescription(spoken);
    }

    const QString& value() const { return value_; }

    void setTitleColor(const QColor& color) {
        titleColor_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // fitted() returns with both lines filled, which is what makes the dereferences below
        // valid.
        const Fitted& shown = fitted();
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Placed as one-line texts would be: the value centred in its row, the title at the top
        // of the rest.
        const int valueHeight = QFontMetrics(valueFont(points_)).height();
        painter.setPen(palette().color(QPalette::WindowText));
        // A shrunk line is shorter than its row: half the difference centres it, and adding the
        // ascent turns the line's top into its baseline.
        shown.valueLine->draw(painter, 0, (valueHeight - shown.valueLine->height()) / 2 + shown.valueLine->ascent());
        painter.setPen(titleColor_);
        shown.titleLine->draw(painter, 0, valueHeight + spacing + shown.titleLine->ascent());
    }

private:
    /// The texts as a paint draws them at one width, shaped once: the value at the size that fits
    /// (elided if even the smallest is too wide) and the title, elided to the width. Each is made
    /// again when the width or (through `set`) its text or the size change.
    struct Fitted {
        int width = 0;
        std::optional<ShapedLine> valueLine, titleLine;
    };

    /// The text in `font`, elided at its end when it is wider than `width`.
    static ShapedLine elided(const QString& text, const QFont& font, int width) {
        // Shapes the whole text first and pays for a second shaping only when it is too wide.
        ShapedLine line(text, font);
        if (line.width() <= width) return line;
        return {QFontMetricsF(font).elidedText(text, Qt::ElideRight, width), font};
    }

    // Shapes whatever is missing and returns the cached lines. A changed width replaces the whole
    // cache, since both the shrinking and the eliding depend on it; otherwise only the lines that
    // set() dropped are made again.
    const Fitted& fitted() {
        const int shownWidth = width();
        if (!fitted_ || fitted_->width != shownWidth) fitted_.emplace().width = shownWidth;
        auto& made = *fitted_;
        if (!made.valueLine) {
            made.valueLine.emplace(value_, valueFont(points_));
            const double natural = made.valueLine->width();
            if (natural > shownWidth && natural > 0) {
                // Scales the size by the overflow but not below the minimum scale. At 58 points in
                // 244 of width, a natural width of 305 gives 46.4 points; a natural width of 488
                // would need 29, so the floor of 30.16 applies and elided() cuts the rest.
                const double points = std::max(points_ * tileMinimumScale, points_ * shownWidth / natural);
                made.valueLine = elided(value_, valueFont(points), shownWidth);
            }
        }
        if (!made.titleLine) made.titleLine = elided(title_, titleFont(), shownWidth);
        return made;
    }

    static QFont valueFont(double points) { return settingsFont(points, QFont::Normal, true); }
    static QFont titleFont() { return settingsFont(11.5); }

    QString value_;
    QString title_;
    double points_ = 0;
    QColor titleColor_ = Qt::white;
    std::optional<Fitted> fitted_;
};

// Draws the track, the bar and the knob from the last width and reference. The bar's length is
// worked out in each paint, so a resize needs no extra bookkeeping.
class MenuBarWidthSection::Meter final : public QWidget {
public:
    static constexpr int height = 8;

    Meter() {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void set(double width, double reference) {
        if (width == width_ && reference == reference_) return;
        width_ = width;
        reference_ = reference;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // This is the widget's current width; the item's width is in width_.
        const double track = width();
        const double middle = height / 2.0;
        painter.setBrush(QColor(255, 255, 255, qRound(0.4 * 255)));
        painter.drawRect(QRectF(0, middle - 0.5, track, 1));
        // An item with the product mark outgrows its reference; its bar stops at the track's end.
        const double fill = meterFill(track, width_, reference_);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(0, middle - 1, std::clamp(fill, 0.0, track), 2));
        painter.drawEllipse(QRectF(knobOffset(track, fill), middle - 3, 6, 6));
    }

private:
    double width_ = 0;
    double reference_ = 72;
};

MenuBarWidthSection::MenuBarWidthSection(QWidget* parent) : QWidget(parent) {
    setObjectName(SettingsObjectNames::widthSection);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    const QFont text = settingsFont(11.7);

    auto* labels = new QHBoxLayout;
    labels->setSpacing(0);
    // Labels are given palette roles rather than fixed colours, which lets setColors() recolour
    // them through this widget's palette: WindowText for the light ink, BrightText for white.
    labels->addWidget(plainLabel(settingsText("Menu bar width"), text, QPalette::WindowText));
    labels->addStretch(1);
    width_ = plainLabel({}, settingsFont(11.7, QFont::Normal, true), QPalette::BrightText);
    width_->setObjectName(SettingsObjectNames::widthValue);
    labels->addWidget(width_);
    column->addLayout(labels);

    meter_ = new Meter;
    meter_->setObjectName(SettingsObjectNames::widthMeter);
    column->addWidget(meter_);

    auto* scale = new QHBoxLayout;
    scale->setSpacing(0);
    const QFont scaleFont = settingsFont(10.5, QFont::Normal, true);
    scale->addWidget(plainLabel(QStringLiteral("0"), scaleFont, QPalette::WindowText));
    scale->addStretch(1);
    reference_ = plainLabel({}, scaleFont, QPalette::WindowText);
    reference_->setObjectName(SettingsObjectNames::widthReference);
    scale->addWidget(reference_);
    column->addLayout(scale);

    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    // The translucent white lets the section's ground show through, so the rule needs no change
    // when the theme does.
    fillBackground(*rule, QColor(255, 255, 255, qRound(0.28 * 255)));
    column->addSpacing(8);
    column->addWidget(rule);

    ferrowDetected_ = new QWidget;
    ferrowDetected_->setObjectName(SettingsObjectNames::ferrowDetected);
    auto* detected = new QHBoxLayout(ferrowDetected_);
    detected->setContentsMargins(0, 0, 0, 0);
    detected->setSpacing(5);
    auto* link = new QLabel;
    link->setFixedSize(12, 12);
    link->setPixmap(symbolIcon("link", Qt::white, 12).pixmap(12, 12));
    detected->addWidget(link);
    detected->addWidget(plainLabel(settingsText("Ferrow detected"), text, QPalette::BrightText));
    detected->addStretch(1);
    column->addWidget(ferrowDetected_);

    ferrowNote_ = plainLabel(settingsText("Manage menu bar position in Ferrow."), text, QPalette::WindowText);
    ferrowNote_->setWordWrap(true);
    column->addWidget(ferrowNote_);
    positionNote_ =
        plainLabel(settingsText("Menu bar position is managed by macOS or Ferrow."), text, QPalette::WindowText);
    positionNote_->setObjectName(SettingsObjectNames::positionNote);
    positionNote_->setWordWrap(true);
    column->addWidget(positionNote_);
    // Puts the notes into a definite first state. It comes after the widgets have joined the
    // layout, because showing a widget that has no parent yet would open it as a window of its
    // own.
    setFerrowAvailable(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Text and meter get the same pair of values, so the printed widths and the bar agree, except that
// the text drops fractions.
void MenuBarWidthSection::setItem(const MenuBarItemConfig& item) {
    const double width = StatusItemLayout::width(item);
    const double reference = referenceWidth(item);
    setText(*width_, QString::fromStdString(widthText(width)));
    setText(*reference_, QString::fromStdString(widthText(reference)));
    meter_->set(width, reference);
}

// The Ferrow line and its note are shown together, the general position note in their place
// otherwise. The stored flag starts empty and an empty optional equals neither true nor false, so
// the constructor's first call passes the early return.
void MenuBarWidthSection::setFerrowAvailable(bool available) {
    if (ferrowAvailable_ == available) return;
    ferrowAvailable_ = available;
    ferrowDetected_->setVisible(available);
    ferrowNote_->setVisible(available);
    positionNote_->setVisible(!available);
}

void MenuBarWidthSection::setColors(const QColor& deep, const QColor& lightInk) {
    fillBackground(*this, deep);
    setForeground(*this, lightInk);
    // Copied only after the two calls above, so that writing the palette back keeps the roles they
    // set.
    QPalette palette = this->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::BrightText, Qt::white);
    setPalette(palette);
}

// Keeps a reference to the session, which must therefore outlive this widget. The locale is read
// once here and used for every later reading.
MenuBarSummary::MenuBarSummary(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent)
    : QWidget(parent), session_(session), theme_(theme), locale_(systemLocale()) {
    setObjectName(SettingsObjectNames::summary);
    setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    content_ = new QWidget;
    auto* content = new QVBoxLayout(content_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(24, 25, 24, 0);
    head->setSpacing(20);
    name_ = new ElidedLabel(2);
    name_->setObjectName(SettingsObjectNames::summaryName);
    name_->setFont(settingsFont(24, QFont::Bold));
    name_->setAccessibleDescription(QStringLiteral("heading"));
    head->addWidget(name_);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(9);
    // All three tiles exist from the start; sync() hides those the item does not use, and the
    // visible ones divide the row equally.
    for (auto& tile : tiles_) {
        tile = new MenuBarReadingTile;
        tile->setObjectName(SettingsObjectNames::summaryTile);
        tiles->addWidget(tile, 1, Qt::AlignTop);
    }
    head->addLayout(tiles);
    content->addLayout(head);
    content->addStretch(1);
    content->addSpacing(8);
    widthSection_ = new MenuBarWidthSection;
    content->addWidget(widthSection_);
    column->addWidget(content_, 1);

    empty_ = new QWidget;
    empty_->setObjectName(SettingsObjectNames::summaryEmpty);
    auto* empty = new QVBoxLayout(empty_);
    empty->setContentsMargins(24, 24, 24, 24);
    auto* add = plainLabel(settingsText("Add a metric"), settingsFont(24, QFont::Bold), QPalette::WindowText);
    empty->addWidget(add);
    empty->addStretch(1);
    // Has the same stretch as content_. sync() shows just one of the two, and that one takes the
    // whole column.
    column->addWidget(empty_, 1);

    applySettingsLook(*this, theme_);
    applyColors();
    // Fills the column before it is first shown; the observers below then cover later changes.
    // Edits to the stored items have their own observer, and both run the same full sync.
    sync();
    observation_ = session_.observe([this] { sync(); });
    itemsObservation_ = session_.store().observeItems([this] { sync(); });
}

MenuBarSummary::~MenuBarSummary() = default;

// Repeats the constructor's order of look first, then colours. No sync is needed, since nothing in
// it depends on the theme.
void MenuBarSummary::setTheme(VexaTheme theme) {
    theme_ = theme;
    applySettingsLook(*this, theme_);
    applyColors();
}

// The accent set here reaches the tiles as their inherited ground. Their title colour is a plain
// member outside the palette, so it is handed over separately, and the width section gets its own
// deeper ground.
void MenuBarSummary::applyColors() {
    const SettingsColors colors = SettingsColors::of(theme_);
    fillBackground(*this, colors.accent);
    setForeground(*this, Qt::white);
    for (auto* tile : tiles_) tile->setTitleColor(colors.lightInk);
    widthSection_->setColors(colors.deep, colors.lightInk);
}

void MenuBarSummary::sync() {
    // A draft wins over the selection, so unsaved edits show at once.
    const std::optional<MenuBarItemConfig> focused = session_.draft() ? session_.draft() : session_.selected();
    const bool hasParts = focused && !focused->metrics.empty();
    // isHidden() reads the widget's own flag, whereas isVisible() is also false while the window
    // is not on screen and would give wrong answers during construction.
    if (content_->isHidden() == hasParts) content_->setVisible(hasParts);
    if (empty_->isHidden() != hasParts) empty_->setVisible(!hasParts);
    // The hidden content keeps its last values; they are overwritten by the next sync that has
    // parts to show.
    if (!hasParts) return;

    name_->setFullText(QString::fromStdString(focused->displayName()));
    const double points = tileFontSize(focused->metrics.size());
    // Bounded by the tiles, not the parts: parts beyond the third get no tile, though they still
    // count towards the font size.
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const bool used = i < focused->metrics.size();
        // Equality means the tile is in the wrong state: hidden though used, or shown though
        // unused.
        if (tiles_[i]->isHidden() == used) tiles_[i]->setVisible(used);
        if (!used) continue;
        const MetricPart part = focused->metrics[i];
        tiles_[i]->set(StatusItemRenderer::reading(part, session_.previewFrame(), locale_, false), part, points);
    }
    widthSection_->setItem(*focused);
    widthSection_->setFerrowAvailable(session_.ferrowAvailable());
}

}  // namespace vexa
