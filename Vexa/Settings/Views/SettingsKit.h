#pragma once

#include <string>
#include <string_view>

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "Vexa/Preferences/VexaTheme.h"

namespace vexa {

/// The font of the settings pages: the design font the panel shares (`designFont`).
QFont settingsFont(double points, QFont::Weight weight = QFont::Normal, bool fixedDigits = false);

/// The caption font (small notes under a control).
QFont settingsCaptionFont();

/// Gives a page and everything in it the Fusion style and the theme's palette, so the desktop's
/// own style and colours (a dark theme, say) never reach the settings window. Widgets that carry
/// a style of their own (the primary buttons) keep it. Run again after a theme change.
void applySettingsLook(QWidget& page, VexaTheme theme);

/// The localized text of a key, as Qt text.
QString settingsText(const std::string& key);

/// The palette roles that carry the settings palette's colours (see SettingsColors::palette), so
/// that a page's parts follow a theme change through the page's palette alone.
namespace SettingsRole {
inline constexpr QPalette::ColorRole ink = QPalette::WindowText;
inline constexpr QPalette::ColorRole muted = QPalette::PlaceholderText;
inline constexpr QPalette::ColorRole accent = QPalette::Highlight;
inline constexpr QPalette::ColorRole paper = QPalette::Window;
inline constexpr QPalette::ColorRole inset = QPalette::AlternateBase;
inline constexpr QPalette::ColorRole border = QPalette::Mid;
}  // namespace SettingsRole

/// A label that shows its text as it is (names a user typed never turn into markup), in the
/// colour of a palette role.
QLabel* plainLabel(const QString& text, const QFont& font, QPalette::ColorRole role = SettingsRole::ink,
                   QWidget* parent = nullptr);

/// Sets the colour a widget draws its text in, over whatever its palette says.
void setForeground(QWidget& widget, const QColor& color);

/// A tooltip that shows `text` literally, whatever markup-like characters it holds.
QString plainToolTip(const QString& text);

/// A push button in the page's standard style, with room around its title.
QPushButton* standardButton(const QString& title, QWidget* parent = nullptr);

/// Whether a control draws its focus ring: it has the focus and the user moved it there with the
/// keyboard (as the desktop's own styles decide).
bool showsFocusRing(const QWidget& widget);

/// Adds a blank of `points` along the layout's direction. Qt leaves out the layout's spacing next
/// to its own spacer items (addSpacing, addStretch); a blank keeps it on both sides, like any other
/// element of the stack, so "a blank 35 points high" in a stack with spacing 14 stands 14 + 35 + 14
/// between its neighbours.
void addBlank(QBoxLayout& layout, int points);

/// Adds flexible space of at least `minimum` points, which keeps the layout's spacing on both
/// sides like a blank does.
void addFlexibleSpace(QBoxLayout& layout, int minimum = 0);

/// A one-point horizontal rule in the palette's `border` colour.
QFrame* settingsDivider(QWidget* parent = nullptr);

/// One of our symbols as an icon of `points` × `points` in one colour, sharp at twice the scale.
QIcon symbolIcon(std::string_view name, const QColor& color, int points);

/// One of our symbols in the widget's foreground colour, `size` points square and drawn `inset`
/// points in from each side. Only a picture: the mouse passes through it to what lies below.
class SettingsSymbol final : public QWidget {
public:
    SettingsSymbol(std::string name, int size, int inset = 0, QWidget* parent = nullptr);

    void setSymbol(std::string name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    int inset_;
};

}  // namespace vexa
