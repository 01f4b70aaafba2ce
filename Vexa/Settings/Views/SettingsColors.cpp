/*
 * Turns a theme into Qt colours and then into a widget palette. `of` copies the theme's sRGB
 * values into the struct, and `palette` spreads those nine colours over Qt's roles, so a theme
 * change means building both again.
 */
#include "Vexa/Settings/Views/SettingsColors.h"

namespace vexa {
namespace {

QColor qColor(const SRGBColor& color) { return QColor(color.red, color.green, color.blue); }

}  // namespace

SettingsColors SettingsColors::of(VexaTheme theme) {
    const SettingsPalette palette = settingsPalette(theme);
    // Filled by position: the order must match the field order in the struct. All nine are QColor,
    // so two swapped entries would still compile.
    return {qColor(palette.accent), qColor(palette.deep), qColor(palette.paper),
            qColor(palette.inset),  qColor(palette.ink),  qColor(palette.muted),
            qColor(palette.border), qColor(palette.wash), qColor(palette.lightInk)};
}

QPalette SettingsColors::palette() const {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Only the text roles differ when disabled; the other roles get the same colour in all
        // three groups.
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? muted : ink;
        p.setColor(group, QPalette::Window, paper);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, paper);
        p.setColor(group, QPalette::AlternateBase, inset);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, muted);
        // `lighter(102)` multiplies the HSV value by 1.02, so 200 becomes 204. Below,
        // `darker(130)` divides it by 1.3, so 130 becomes 100.
        p.setColor(group, QPalette::Button, paper.lighter(102));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, inset);
        p.setColor(group, QPalette::Mid, border);
        p.setColor(group, QPalette::Dark, border.darker(130));
        p.setColor(group, QPalette::Shadow, ink);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::LinkVisited, deep);
        p.setColor(group, QPalette::ToolTipBase, paper);
        p.setColor(group, QPalette::ToolTipText, ink);
    }
    return p;
}

}  // namespace vexa
