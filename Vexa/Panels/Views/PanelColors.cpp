#include "Vexa/Panels/Views/PanelColors.h"

namespace vexa {
namespace {

QColor qColor(const SRGBColor& color) { return QColor(color.red, color.green, color.blue); }

}  // namespace

PanelColors PanelColors::of(VexaTheme theme) {
    const PanelPalette palette = panelPalette(theme);
    return {qColor(palette.background), qColor(palette.text),   qColor(palette.secondaryText),
            qColor(palette.line),       qColor(palette.accent), qColor(palette.warning)};
}

}  // namespace vexa
