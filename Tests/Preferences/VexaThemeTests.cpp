/*
 * Pins the themes from outside: raw names, palette colours, panel contrast and the scaling of
 * colour components. The fields overloads flatten a palette into an array of integer triples, so
 * one comparison checks a whole palette against a table row written in the same order. The loops
 * over allVexaThemes pick up a new theme by themselves, but the colour tables and the expected
 * theme list have to be extended by hand.
 */
#include "Vexa/Preferences/VexaTheme.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace vexa {
namespace {

using RGB = std::array<int, 3>;

RGB rgb(SRGBColor c) { return {c.red, c.green, c.blue}; }

// The order here is the order of the expected rows; swapping two entries on one side alone fails
// each row where those two colours differ.
std::array<RGB, 9> fields(const SettingsPalette& p) {
    return {rgb(p.accent), rgb(p.deep),   rgb(p.paper), rgb(p.inset),   rgb(p.ink),
            rgb(p.muted),  rgb(p.border), rgb(p.wash),  rgb(p.lightInk)};
}

std::array<RGB, 6> fields(const PanelPalette& p) {
    return {rgb(p.background), rgb(p.text), rgb(p.secondaryText), rgb(p.line), rgb(p.accent), rgb(p.warning)};
}

TEST(VexaTheme, RawNamesAreExactAndCaseSensitive) {
    // Compared as an array, so order and length count as well as the members.
    EXPECT_EQ(allVexaThemes, (std::array{VexaTheme::cobalt, VexaTheme::graphite, VexaTheme::juniper}));
    // An optional equals a plain theme only when it holds one, so a name that does not parse fails
    // here too.
    for (auto theme : allVexaThemes) EXPECT_EQ(vexaThemeFromRaw(toRaw(theme)), theme);
    EXPECT_EQ(toRaw(VexaTheme::graphite), "graphite");

    // Wrong case, padding, an empty name and an unknown name all give no theme: nothing is trimmed
    // and nothing falls back to the default.
    for (std::string raw : {"Cobalt", "GRAPHITE", "Juniper", "", " cobalt", "cobalt ", "slate"})
        EXPECT_EQ(vexaThemeFromRaw(raw), std::nullopt) << '"' << raw << '"';
}

TEST(VexaTheme, UnthemedViewsDrawWithCobalt) { EXPECT_EQ(defaultVexaTheme, VexaTheme::cobalt); }

TEST(VexaTheme, SettingsPalettesHoldEveryColour) {
    // Fields in order: accent, deep, paper, inset, ink, muted, border, wash, lightInk.
    struct Case {
        VexaTheme theme;
        std::array<RGB, 9> colours;
    };
    const Case cases[] = {
        {VexaTheme::cobalt,
         {{{35, 66, 175},
           {25, 53, 143},
           {251, 248, 239},
           {240, 236, 223},
           {29, 37, 53},
           {81, 89, 106},
           {210, 204, 189},
           {232, 234, 247},
           {220, 229, 255}}}},
        {VexaTheme::graphite,
         {{{38, 42, 48},
           {32, 35, 41},
           {251, 252, 254},
           {246, 248, 252},
           {25, 36, 49},
           {74, 83, 97},
           {205, 212, 224},
           {232, 236, 242},
           {224, 230, 239}}}},
        {VexaTheme::juniper,
         {{{24, 86, 77},
           {18, 70, 62},
           {246, 249, 242},
           {232, 239, 230},
           {25, 47, 41},
           {71, 93, 85},
           {187, 207, 196},
           {213, 238, 231},
           {213, 238, 231}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(fields(settingsPalette(c.theme)), c.colours) << toRaw(c.theme);

    // Of the three themes only juniper uses one colour, {213, 238, 231}, for both wash and
    // lightInk; changing one means changing the other.
    const auto juniper = settingsPalette(VexaTheme::juniper);
    EXPECT_EQ(juniper.wash, juniper.lightInk);
}

TEST(VexaTheme, PanelPalettesHoldEveryColour) {
    // Fields in order: background, text, secondaryText, line, accent, warning.
    struct Case {
        VexaTheme theme;
        std::array<RGB, 6> colours;
    };
    const Case cases[] = {
        {VexaTheme::cobalt,
         {{{21, 31, 75}, {233, 238, 255}, {180, 193, 241}, {65, 78, 132}, {184, 202, 255}, {255, 220, 145}}}},
        {VexaTheme::graphite,
         {{{32, 35, 41}, {246, 248, 252}, {205, 212, 224}, {71, 80, 93}, {200, 212, 228}, {255, 220, 145}}}},
        {VexaTheme::juniper,
         {{{18, 52, 47}, {246, 249, 242}, {192, 222, 207}, {63, 113, 102}, {161, 222, 207}, {255, 220, 145}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(fields(panelPalette(c.theme)), c.colours) << toRaw(c.theme);
}

TEST(VexaTheme, PanelsPairADarkBackgroundWithLightText) {
    // The weights add up to 1, so luma runs from 0 to 1. Cobalt's background {21, 31, 75} gives
    // about 0.13 and its text {233, 238, 255} about 0.93, on either side of the bounds below.
    const auto luma = [](SRGBColor c) {
        return 0.2126 * c.redComponent() + 0.7152 * c.greenComponent() + 0.0722 * c.blueComponent();
    };
    for (auto theme : allVexaThemes) {
        const auto panel = panelPalette(theme);
        EXPECT_LT(luma(panel.background), 0.25) << toRaw(theme);
        EXPECT_GT(luma(panel.text), 0.85) << toRaw(theme);
        EXPECT_GT(luma(panel.secondaryText), luma(panel.line)) << toRaw(theme);
    }
}

TEST(VexaTheme, ComponentsAreFractionsOfFullIntensity) {
    const SRGBColor amber{255, 220, 145};
    EXPECT_DOUBLE_EQ(amber.redComponent(), 1.0);
    EXPECT_DOUBLE_EQ(amber.greenComponent(), 220.0 / 255.0);
    EXPECT_DOUBLE_EQ(amber.blueComponent(), 145.0 / 255.0);
    EXPECT_DOUBLE_EQ(SRGBColor::opacity, 1.0);
}

}  // namespace
}  // namespace vexa
