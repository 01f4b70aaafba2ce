#pragma once

#include <optional>
#include <string_view>

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace vexa {

/// Our own set of small monochrome symbols, keyed by the symbol names the code uses ("cpu",
/// "wifi", "battery.75percent", …). Each is an outline that is stroked, or for the names ending
/// in ".fill" an area that is filled, in the colour of the painter's pen, so it stays sharp at any
/// scale.
class Symbols {
public:
    /// The symbol's outline (or area) in a 10 × 10 box with y pointing down, or none for an
    /// unknown name.
    static std::optional<QPainterPath> path(std::string_view name);

    /// Draws the symbol, scaled to `rect`, in the painter's pen colour: stroked with a medium
    /// weight, or filled.
    /// Draws nothing and returns false for an unknown name.
    static bool draw(QPainter& painter, std::string_view name, const QRectF& rect);
};

}  // namespace vexa
