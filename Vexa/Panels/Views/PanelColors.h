#pragma once

#include <QColor>

#include "Vexa/Preferences/VexaTheme.h"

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

    /// `color` at `opacity` over the opaque `under`, as one opaque colour. The panel draws large
    /// translucent areas this way: Qt's raster engine hands translucent fills of many spans to a
    /// pool of worker threads that then stay, where an opaque fill is drawn on the spot.
    static QColor over(const QColor& color, double opacity, const QColor& under);
};

}  // namespace vexa
