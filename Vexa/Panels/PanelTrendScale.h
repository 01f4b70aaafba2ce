#pragma once

#include <optional>
#include <vector>

#include "Vexa/MetricsEngine/History/MetricHistory.h"

namespace vexa {

/// The vertical scale of a trend chart.
struct PanelTrendScale {
    double lower = 0;      // drawn at the bottom of the plot
    double upper = 0;      // drawn at the top
    double reference = 0;  // the midpoint of the data, where the reference line runs

    /// The data's range widened by a tenth of its span on each side; a flat or single-point trend
    /// is widened by `minimumPadding` instead, so the scale never has zero height. None for no
    /// points.
    static std::optional<PanelTrendScale> make(const std::vector<HistoryPoint>& points, double minimumPadding);

    bool operator==(const PanelTrendScale&) const = default;
};

}  // namespace vexa
