#pragma once

#include <optional>
#include <string_view>

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace vexa {

/// Our own set of small monochrome symbols, keyed by the symbol names the code uses ("cpu",
/// "wifi", "battery.75percent", …). Each is a stroked outline, so it takes the colour of the
/// painter's pen and stays sharp at any scale.
class Symbols {
public:
    /// The symbol's outline in a 10 × 10 box with y pointing down, or none for an unknown name.
    static std::optional<QPainterPath> path(std::string_view name);

    /// Strokes the symbol, scaled to `rect`, in the painter's pen colour with a medium weight.
    /// Draws nothing and returns false for an unknown name.
    static bool draw(QPainter& painter, std::string_view name, const QRectF& rect);
};

}  // namespace vexa
