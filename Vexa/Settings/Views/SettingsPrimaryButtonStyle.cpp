/*
 * Draws push buttons as filled accent shapes with white text and leaves other controls to Fusion.
 * `apply` gives a button its own instance; Qt then calls `polish` for font and cursor,
 * `sizeFromContents` for room and `drawControl` for painting. Size and drawing share
 * `horizontalPadding`, so the text fits only while both use it.
 */
#include "Vexa/Settings/Views/SettingsPrimaryButtonStyle.h"

#include <algorithm>

#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include "Vexa/Settings/Views/SettingsKit.h"

namespace vexa {

double primaryOpacity(bool enabled, bool pressed) {
    // Disabled is tested first, so a button both disabled and pressed gets 0.48.
    if (!enabled) return 0.48;
    return pressed ? 0.8 : 1.0;
}

SettingsPrimaryButtonStyle::SettingsPrimaryButtonStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void SettingsPrimaryButtonStyle::apply(QPushButton& button) {
    auto* style = new SettingsPrimaryButtonStyle;
    // `setStyle` does not take ownership; the parent makes the style go with its button. Having
    // its own style is also what makes `applySettingsLook` pass the button over.
    style->setParent(&button);
    button.setStyle(style);
}

void SettingsPrimaryButtonStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setFont(settingsFont(12, QFont::Medium));
        button->setCursor(Qt::PointingHandCursor);
    }
}

QSize SettingsPrimaryButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                                   const QWidget* widget) const {
    if (type != CT_PushButton) return QProxyStyle::sizeFromContents(type, option, contents, widget);
    // Fusion's own margins are not added: contents 60 wide become 60 plus twice the padding.
    return {contents.width() + 2 * horizontalPadding, std::max(contents.height(), minimumHeight)};
}

void SettingsPrimaryButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                             const QWidget* widget) const {
    // CE_PushButton covers background and label together, so handling it here replaces both.
    if (element != CE_PushButton) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button) return;
    const bool enabled = button->state & State_Enabled;
    const bool pressed = button->state & (State_Sunken | State_On);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setOpacity(primaryOpacity(enabled, pressed));
    // The Active group is read on purpose of state: the fill keeps its accent in an inactive or
    // disabled button, and only the opacity changes.
    painter->setBrush(button->palette.color(QPalette::Active, SettingsRole::accent));
    painter->drawRoundedRect(QRectF(button->rect), radius, radius);
    // Ends the reduced opacity, so the ring and the label are drawn at full strength.
    painter->restore();

    if ((button->state & State_HasFocus) && (button->state & State_KeyboardFocusChange)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor ring = button->palette.color(QPalette::Active, SettingsRole::accent);
        ring.setAlphaF(0.45);
        painter->setPen(QPen(ring, 2));
        painter->setBrush(Qt::NoBrush);
        // Inset by 1, half the pen's width, so the stroke's outer edge meets the button's edge.
        painter->drawRoundedRect(QRectF(button->rect).adjusted(1, 1, -1, -1), radius, radius);
        painter->restore();
    }

    painter->save();
    painter->setPen(Qt::white);
    QRect content = button->rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!button->icon.isNull()) {
        const QSize icon = button->iconSize;
        const int textWidth = button->fontMetrics.horizontalAdvance(button->text);
        const int gap = 6;
        // Centres icon, gap and text as one group. With the centre at 60, an icon 16 wide and text
        // 40 wide, the group is 62 and starts at 29; the icon's last pixel is 44 and the text
        // starts at 50.
        const int left = content.center().x() - (icon.width() + gap + textWidth) / 2;
        const QRect iconRect(left, content.center().y() - icon.height() / 2, icon.width(), icon.height());
        button->icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal);
        content.setLeft(iconRect.right() + gap);
        flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    }
    painter->drawText(content, flags, button->text);
    painter->restore();
}

}  // namespace vexa
