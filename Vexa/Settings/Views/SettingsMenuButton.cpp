/*
 * Draws a menu button by hand, from left to right: optional symbol, label, chevron. `sizeHint` and
 * `paintEvent` add up the same constants and text width, so a change to the row in one must be
 * made in the other or the chevron is misplaced or cut off.
 */
#include "Vexa/Settings/Views/SettingsMenuButton.h"

#include <QPainter>

#include "Vexa/Platform/Qt/Symbols.h"
#include "Vexa/Settings/Views/SettingsKit.h"

namespace vexa {
namespace {

constexpr int symbolSize = 11;
constexpr int chevronSize = 7;
constexpr int gap = 4;
constexpr int padding = 4;

}  // namespace

SettingsMenuButton::SettingsMenuButton(const QString& label, std::optional<std::string> symbol, QWidget* parent)
    : QToolButton(parent), symbol_(std::move(symbol)) {
    setText(label);
    setFont(settingsFont(12, QFont::Medium));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // Fixed both ways, so a layout neither stretches nor squeezes the button from its hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsMenuButton::sizeHint() const {
    // A label 50 wide gives 8 + 50 + 4 + 7 = 69, or 84 with a symbol. Height is at least 22; a
    // font 18 high gives 24.
    int width = 2 * padding + fontMetrics().horizontalAdvance(text()) + gap + chevronSize;
    if (symbol_) width += symbolSize + gap;
    return {width, std::max(22, fontMetrics().height() + 6)};
}

void SettingsMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stays in force for everything painted below, so the whole button fades when disabled.
    if (!isEnabled()) painter.setOpacity(0.48);
    const QColor tint = palette().color(SettingsRole::accent);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        QColor pressed = tint;
        pressed.setAlphaF(0.12);
        painter.setBrush(pressed);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    painter.setPen(tint);
    // With a symbol and a label 50 wide, x runs 4, 19, 73; the chevron ends at 80, leaving the
    // right padding of 4.
    double x = padding;
    const double middle = height() / 2.0;
    if (symbol_) {
        Symbols::draw(painter, *symbol_, QRectF(x, middle - symbolSize / 2.0, symbolSize, symbolSize));
        x += symbolSize + gap;
    }
    painter.setFont(font());
    const int textWidth = fontMetrics().horizontalAdvance(text());
    painter.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + gap;
    Symbols::draw(painter, "chevron.down", QRectF(x, middle - chevronSize / 2.0, chevronSize, chevronSize));
    if (showsFocusRing(*this)) {
        QColor ring = tint;
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Pulled in by 1 so that the 1.5-wide stroke, 0.75 on either side of its path, is not
        // clipped at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

}  // namespace vexa
