#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/StatusItems/StatusRenderModel.h"

namespace vexa {

/// Where everything of a status-item image goes: slots, insets, text baselines and icon corners.
/// Worked out before painting, with the text measured through a callback, so the geometry can be
/// checked without fonts. Coordinates are points of the image with the origin at the top left
/// and y pointing down; the image is `height` points high.
struct StatusDrawingLayout {
    static constexpr double height = 24;
    /// Icons occupy a square of this side.
    static constexpr double iconSize = 10;

    enum class TextStyle { stacked, inlined };

    /// Typographic extent of one line of text.
    struct LineMetrics {
        double width = 0;
        double ascent = 0;
        double descent = 0;
        bool operator==(const LineMetrics&) const = default;
    };
    /// Measures a text in the style's font at its nominal size.
    using Measure = std::function<LineMetrics(const std::string& text, TextStyle style)>;

    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Rect&) const = default;
    };

    /// The room a segment gets within its row.
    struct Slot {
        std::size_t row = 0;
        double x = 0;
        double width = 0;
    };
    struct Icon {
        std::string symbol;
        Point topLeft;
    };
    struct Text {
        std::string text;
        TextStyle style = TextStyle::inlined;
        /// 1, or the factor by which the nominal font shrinks so the text fits its room.
        double scale = 1;
        /// Left end of the baseline.
        Point origin;
        /// Extent after scaling.
        LineMetrics metrics;
    };

    struct Plan {
        bool stacked = false;
        double leftInset = 0;
        double rightInset = 0;
        /// Where the product mark goes; the inset is kept for it whether or not there is artwork.
        std::optional<Rect> mark;
        std::vector<Slot> segmentSlots;
        std::vector<Icon> icons;
        std::vector<Text> texts;
    };

    static Plan plan(const StatusRenderModel& model, const Measure& measure);

    /// The factor that makes a line `width` wide fit `available` points: 1 when it already fits,
    /// else available ÷ width with a room narrower than one point counted as one point. Text is
    /// shrunk, never cut.
    static double fittingScale(double width, double available);
};

}  // namespace vexa
