/*
 * Derives a chart's vertical range from the smallest and largest values of its history.
 */
#include "Vexa/Panels/PanelTrendScale.h"

#include <algorithm>

namespace vexa {

std::optional<PanelTrendScale> PanelTrendScale::make(const std::vector<HistoryPoint>& points, double minimumPadding) {
    if (points.empty()) return std::nullopt;
    auto [lowest, highest] = std::minmax_element(
        points.begin(), points.end(), [](const HistoryPoint& a, const HistoryPoint& b) { return a.value < b.value; });
    const double lo = lowest->value;
    const double hi = highest->value;
    const double span = hi - lo;
    // Values from 10 to 30 give a padding of 2, so the scale is 8 to 32.
    const double padding = span > 0 ? 0.1 * span : minimumPadding;
    return PanelTrendScale{lo - padding, hi + padding, (lo + hi) * 0.5};
}

}  // namespace vexa
