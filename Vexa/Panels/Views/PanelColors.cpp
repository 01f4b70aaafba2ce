/*
 * Converts a theme's palette to Qt colours and blends two colours into an opaque one.
 */
#include "Vexa/Panels/Views/PanelColors.h"

#include <cmath>

namespace vexa {
namespace {

QColor qColor(const SRGBColor& color) { return QColor(color.red, color.green, color.blue); }

}  // namespace

PanelColors PanelColors::of(VexaTheme theme) {
    const PanelPalette palette = panelPalette(theme);
    // The values are matched to the struct's fields by position, so both orders must agree.
    return {qColor(palette.background), qColor(palette.text),   qColor(palette.secondaryText),
            qColor(palette.line),       qColor(palette.accent), qColor(palette.warning)};
}

QColor PanelColors::over(const QColor& color, double opacity, const QColor& under) {
    auto channel = [opacity](int top, int bottom) {
        // A channel of 200 at opacity 0.25 over 100 gives 50 + 75 = 125.
        return static_cast<int>(std::lround(top * opacity + bottom * (1 - opacity)));
    };
    return QColor(channel(color.red(), under.red()), channel(color.green(), under.green()),
                  channel(color.blue(), under.blue()));
}

}  // namespace vexa
