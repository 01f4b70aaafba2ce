#pragma once

#include <QColor>

#include "Vexa/Settings/VexaTheme.h"

namespace vexa {

/// A theme's panel palette as Qt colours, converted in this one place.
struct PanelColors {
    QColor background;
    QColor text;
    QColor secondaryText;
    QColor line;
    QColor accent;
    QColor warning;

    static PanelColors of(VexaTheme theme);
};

}  // namespace vexa
