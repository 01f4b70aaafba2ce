/*
 * Ties each theme to its stored name and to two fixed colour tables, one for the settings window
 * and one for the panel. Reading a name runs the writer backwards: the text is compared with
 * `toRaw` of each entry in `allVexaThemes`, so the spelling of a name lives in one place. Nothing
 * here keeps state. A new theme needs a case in all three switches and an entry in
 * `allVexaThemes`.
 */
#include "Vexa/Preferences/VexaTheme.h"

namespace vexa {

std::string_view toRaw(VexaTheme theme) {
    switch (theme) {
        case VexaTheme::cobalt: return "cobalt";
        case VexaTheme::graphite: return "graphite";
        case VexaTheme::juniper: return "juniper";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer. The name is
    // spelled out, so a change of `defaultVexaTheme` does not reach this line.
    return "cobalt";
}

std::optional<VexaTheme> vexaThemeFromRaw(std::string_view raw) {
    // A theme left out of `allVexaThemes` would still be written by `toRaw` but never read back.
    for (auto theme : allVexaThemes)
        if (toRaw(theme) == raw) return theme;
    return std::nullopt;
}

SettingsPalette settingsPalette(VexaTheme theme) {
    switch (theme) {
        case VexaTheme::cobalt:
            // The fields must stay in the order `SettingsPalette` declares them. One left out
            // would compile and become black, since every component defaults to 0.
            return {
                .accent = {35, 66, 175},
                .deep = {25, 53, 143},
                .paper = {251, 248, 239},
                .inset = {240, 236, 223},
                .ink = {29, 37, 53},
                .muted = {81, 89, 106},
                .border = {210, 204, 189},
                .wash = {232, 234, 247},
                .lightInk = {220, 229, 255},
            };
        case VexaTheme::graphite:
            return {
                .accent = {38, 42, 48},
                .deep = {32, 35, 41},
                .paper = {251, 252, 254},
                .inset = {246, 248, 252},
                .ink = {25, 36, 49},
                .muted = {74, 83, 97},
                .border = {205, 212, 224},
                .wash = {232, 236, 242},
                .lightInk = {224, 230, 239},
            };
        case VexaTheme::juniper:
            return {
                .accent = {24, 86, 77},
                .deep = {18, 70, 62},
                .paper = {246, 249, 242},
                .inset = {232, 239, 230},
                .ink = {25, 47, 41},
                .muted = {71, 93, 85},
                .border = {187, 207, 196},
                .wash = {213, 238, 231},
                .lightInk = {213, 238, 231},
            };
    }
    // The call goes one level deep because the default theme has a case above; without that case
    // it would recurse without end.
    return settingsPalette(defaultVexaTheme);
}

PanelPalette panelPalette(VexaTheme theme) {
    // One amber for the pressure badge in every theme, so the warning reads the same everywhere.
    constexpr SRGBColor amber{255, 220, 145};
    switch (theme) {
        case VexaTheme::cobalt:
            return {
                .background = {21, 31, 75},
                .text = {233, 238, 255},
                .secondaryText = {180, 193, 241},
                .line = {65, 78, 132},
                .accent = {184, 202, 255},
                .warning = amber,
            };
        case VexaTheme::graphite:
            return {
                .background = {32, 35, 41},
                .text = {246, 248, 252},
                .secondaryText = {205, 212, 224},
                .line = {71, 80, 93},
                .accent = {200, 212, 228},
                .warning = amber,
            };
        case VexaTheme::juniper:
            return {
                .background = {18, 52, 47},
                .text = {246, 249, 242},
                .secondaryText = {192, 222, 207},
                .line = {63, 113, 102},
                .accent = {161, 222, 207},
                .warning = amber,
            };
    }
    return panelPalette(defaultVexaTheme);
}

}  // namespace vexa
