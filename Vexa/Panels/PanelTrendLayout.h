#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Vexa/MetricsEngine/History/MetricHistory.h"
#include "Vexa/Panels/PanelTrendScale.h"
#include "Vexa/Panels/PanelValue.h"
#include "Vexa/Platform/Locale.h"

namespace vexa {

/// What a trend chart shows apart from its geometry: the scale and the two label texts.
struct PanelTrendLabels {
    PanelTrendScale scale;
    HistoryPoint newest;
    std::string value;      // the newest value
    std::string reference;  // the reference line's value, "… ref."

    /// The minimum padding of a format's scale: one percent, one megabyte, one byte per second,
    /// a quarter of a pressure level.
    static double minimumPadding(PanelValue format);

    /// None for no points (the chart then shows its placeholder).
    static std::optional<PanelTrendLabels> make(const std::vector<HistoryPoint>& points, PanelValue format,
                                                const Locale& locale);
};

/// The geometry of a trend chart on a canvas of `width` × `height` (y grows downward): the plot
/// on the left, the labels in a column of at least 67 at the right, runs of points split where
/// the history has a gap of more than 12 s.
struct PanelTrendLayout {
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    double labelWidth = 0;  // the label column at the right
    double plotWidth = 0;   // the plot spans x 0 … plotWidth
    double baseline = 0;    // y of the bottom grid line
    double plotHeight = 0;  // the plot spans y 6 … baseline
    double referenceY = 0;  // y of the reference line
    std::vector<std::vector<Point>> runs;
    Point newest;
    double valueLabelY = 0;  // vertical centres of the two labels, right-aligned at `width`
    double referenceLabelY = 0;

    /// `windowEnd` is the shown frame's time in seconds since 1970; the label widths are the
    /// measured widths of the two label texts. `points` must not be empty.
    static PanelTrendLayout make(const std::vector<HistoryPoint>& points, const PanelTrendScale& scale,
                                 double windowEnd, double width, double height, double valueLabelWidth,
                                 double referenceLabelWidth);
};

}  // namespace vexa
