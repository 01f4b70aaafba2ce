/*
 * Paints a checkable button as a rounded track with a knob. The size picked at construction sets
 * the track, the size hint adds room around it for the focus ring, and painting centres the track
 * in the widget's actual area. The checked state alone decides the track's colour and the knob's
 * side, with no animation between.
 */
#include "Vexa/Settings/Views/SettingsSwitch.h"

#include <QPainter>

#include "Vexa/Settings/Views/SettingsKit.h"

namespace vexa {

SettingsSwitch::SettingsSwitch(Size size, QWidget* parent) : QAbstractButton(parent), size_(size) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

// Room around the track for the focus ring.
constexpr int ringRoom = 2;

}  // namespace

QSize SettingsSwitch::trackSize() const { return size_ == Size::regular ? QSize(38, 22) : QSize(32, 18); }

// A regular track of 38 by 22 asks for 42 by 26, a small one of 32 by 18 for 36 by 22.
QSize SettingsSwitch::sizeHint() const { return trackSize() + QSize(2 * ringRoom, 2 * ringRoom); }

bool SettingsSwitch::hitButton(const QPoint& position) const { return rect().contains(position); }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    if (!isEnabled()) painter.setOpacity(0.48);

    const QSize track = trackSize();
    const QRectF bounds(QPointF((width() - track.width()) / 2.0, (height() - track.height()) / 2.0), track);
    const double radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? colors.color(SettingsRole::accent) : colors.color(SettingsRole::border));
    painter.drawRoundedRect(bounds, radius, radius);
    if (isDown()) {
        painter.setBrush(QColor(0, 0, 0, 28));
        painter.drawRoundedRect(bounds, radius, radius);
    }

    const double inset = 2;
    const double knob = bounds.height() - 2 * inset;
    // In the 38 by 22 track the knob is 18 wide and starts 2 from the track's left edge when off,
    // 38 - 2 - 18 = 18 when on.
    const double x = isChecked() ? bounds.right() - inset - knob : bounds.left() + inset;
    const QRectF knobRect(x, bounds.top() + inset, knob, knob);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobRect.translated(0, 0.6));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);

    if (showsFocusRing(*this)) {
        QColor ring = colors.color(SettingsRole::accent);
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel line runs 1 pixel outside the track, so it covers just the 2 pixels that
        // ringRoom keeps free.
        painter.drawRoundedRect(bounds.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

}  // namespace vexa
