/*
 * Shows a row of labels as touching toggle buttons and keeps at most one of them checked. An
 * exclusive button group holds the choice, with each label's index as its button's id, so the
 * lookup, the checked index and the click signal all speak of the same number. The widget paints
 * the rounded trough, and the segments, its children, paint their fill and text over it. Nothing
 * is checked until a click or a call to setSelectedIndex().
 */
#include "Vexa/Settings/Views/SettingsSegmentedPicker.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "Vexa/Settings/Views/SettingsKit.h"

namespace vexa {
namespace {

constexpr double radius = 6;
constexpr int pickerHeight = 24;

class Segment final : public QAbstractButton {
public:
    Segment(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setCheckable(true);
        setFont(settingsFont(12, QFont::Medium));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // 12 pixels of room on each side of the text: a label 40 pixels wide asks for 64.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, pickerHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colors = palette();
        if (!isEnabled()) painter.setOpacity(0.48);
        // Set in 2 pixels from the trough, with the corner radius cut by the same 2, from 6 to 4,
        // so that both curves run parallel.
        const QRectF face = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.color(SettingsRole::accent));
            painter.drawRoundedRect(face, radius - 2, radius - 2);
        } else if (isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.color(SettingsRole::border));
            painter.drawRoundedRect(face, radius - 2, radius - 2);
        }
        if (showsFocusRing(*this)) {
            QColor ring = colors.color(SettingsRole::accent);
            ring.setAlphaF(0.5);
            painter.setPen(QPen(ring, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(face, radius - 2, radius - 2);
        }
        painter.setPen(isChecked() ? QColor(Qt::white) : colors.color(SettingsRole::ink));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

SettingsSegmentedPicker::SettingsSegmentedPicker(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_.setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], this);
        group_.addButton(segment, i);
        layout->addWidget(segment);
    }
    connect(&group_, &QButtonGroup::idClicked, this, &SettingsSegmentedPicker::idClicked);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Gives -1 while no segment is checked.
int SettingsSegmentedPicker::selectedIndex() const { return group_.checkedId(); }

// An index without a segment, such as -1, changes nothing, so this can't clear a choice. Checking
// one segment unchecks the former through the exclusive group.
void SettingsSegmentedPicker::setSelectedIndex(int index) {
    if (auto* button = group_.button(index)) button->setChecked(true);
}

QStringList SettingsSegmentedPicker::labels() const {
    QStringList out;
    for (auto* button : group_.buttons()) out << button->text();
    return out;
}

QAbstractButton* SettingsSegmentedPicker::segment(int index) const { return group_.button(index); }

// The layout has no margins and no spacing, so the segments' own widths add up to the whole.
QSize SettingsSegmentedPicker::sizeHint() const {
    int width = 0;
    for (auto* button : group_.buttons()) width += button->sizeHint().width();
    return {width, pickerHeight};
}

void SettingsSegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    painter.setPen(QPen(colors.color(SettingsRole::border), 1));
    painter.setBrush(colors.color(SettingsRole::inset));
    // The half-pixel inset centres the 1-pixel border on the outermost pixels, where it is sharp
    // and not cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace vexa
