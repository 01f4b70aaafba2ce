#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexa {

/// An opaque sRGB colour in 8-bit components. Kept free of any toolkit so the palettes stay model
/// values; the views turn them into their own colour type in one place.
struct SRGBColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    /// The components as fractions of 1, as drawing code takes them.
    constexpr double redComponent() const { return red / 255.0; }
    constexpr double greenComponent() const { return green / 255.0; }
    constexpr double blueComponent() const { return blue / 255.0; }
    static constexpr double opacity = 1.0;

    friend constexpr bool operator==(const SRGBColor&, const SRGBColor&) = default;
};

/// The nine colours of the settings window.
struct SettingsPalette {
    SRGBColor accent;
    SRGBColor deep;
    SRGBColor paper;
    SRGBColor inset;
    SRGBColor ink;
    SRGBColor muted;
    SRGBColor border;
    SRGBColor wash;
    SRGBColor lightInk;

    friend constexpr bool operator==(const SettingsPalette&, const SettingsPalette&) = default;
};

/// The six colours of the detail panel: a dark background with light text in every theme.
struct PanelPalette {
    SRGBColor background;     // the panel's background
    SRGBColor text;           // primary text
    SRGBColor secondaryText;  // detail labels, secondary values, chart captions, placeholders, reveal reason
    SRGBColor line;           // section dividers and the chart's grid
    SRGBColor accent;         // the chart's area and line, the action button's tint
    SRGBColor warning;        // the memory-pressure badge

    friend constexpr bool operator==(const PanelPalette&, const PanelPalette&) = default;
};

/// The colour theme of the app's own windows and panel. Menu-bar items never use it.
enum class VexaTheme {
    cobalt,
    graphite,
    juniper,
};

inline constexpr std::array<VexaTheme, 3> allVexaThemes = {VexaTheme::cobalt, VexaTheme::graphite, VexaTheme::juniper};

/// What a view draws with when nobody handed it a theme.
inline constexpr VexaTheme defaultVexaTheme = VexaTheme::cobalt;

/// The stored name: "cobalt", "graphite" or "juniper".
std::string_view toRaw(VexaTheme theme);
/// Exact, case-sensitive match of a stored name; anything else (an empty string included) is none.
std::optional<VexaTheme> vexaThemeFromRaw(std::string_view raw);

/// The theme's settings-window colours.
SettingsPalette settingsPalette(VexaTheme theme);
/// The theme's panel colours.
PanelPalette panelPalette(VexaTheme theme);

}  // namespace vexa
