#pragma once

#include <QProxyStyle>

class QPushButton;

namespace vexa {

/// How opaque a primary button's accent fill is: full when enabled, 0.8 while pressed, 0.48 when
/// disabled, pressed or not.
double primaryOpacity(bool enabled, bool pressed);

/// The accent-filled look of the settings window's primary buttons: white 12-point medium text,
/// 14 points of padding on each side, at least 29 points high, on a rounded rectangle of radius 5
/// in the palette's accent colour. It only restyles: the button keeps its action, shortcut and
/// enabled state, and follows a theme change through its palette.
class SettingsPrimaryButtonStyle final : public QProxyStyle {
    Q_OBJECT
public:
    SettingsPrimaryButtonStyle();

    /// Gives the button this style; the button owns it.
    static void apply(QPushButton& button);

    static constexpr double radius = 5;
    static constexpr int horizontalPadding = 14;
    static constexpr int minimumHeight = 29;

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace vexa
