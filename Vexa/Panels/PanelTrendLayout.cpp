/*
 * Turns a metric's history into what a trend chart draws. PanelTrendLabels::make derives the scale
 * and the two label texts; once those texts are measured, PanelTrendLayout::make combines the
 * scale, the widths and the canvas size into coordinates. Both take the last point as the newest,
 * so the history must run from oldest to newest.
 */
#include "Vexa/Panels/PanelTrendLayout.h"

#include <algorithm>
#include <cmath>

#include "Vexa/Platform/L10n.h"

namespace vexa {
namespace {

constexpr double window = 60;       // seconds of history across the plot
constexpr double largestGap = 12;   // a longer gap between points breaks the line
constexpr double margin = 6;        // above and below the plot
constexpr double labelPadding = 8;  // between the plot and the wider label
constexpr double narrowestLabels = 67;
constexpr double labelSpacing = 13;  // closest the two labels may sit

}  // namespace

double PanelTrendLabels::minimumPadding(PanelValue format) {
    switch (format) {
        case PanelValue::percent: return 0.01;
        case PanelValue::bytes: return 1'000'000;
        case PanelValue::rate: return 1;
        case PanelValue::pressure: return 0.25;
    }
    return 1;
}

std::optional<PanelTrendLabels> PanelTrendLabels::make(const std::vector<HistoryPoint>& points, PanelValue format,
                                                       const Locale& locale) {
    auto scale = PanelTrendScale::make(points, minimumPadding(format));
    if (!scale) return std::nullopt;
    // The scale exists only for a non-empty history, so back() is valid here.
    const HistoryPoint newest = points.back();
    return PanelTrendLabels{*scale, newest, label(format, newest.value, locale),
                            L10n::text("%@ ref.", label(format, scale->reference, locale))};
}

PanelTrendLayout PanelTrendLayout::make(const std::vector<HistoryPoint>& points, const PanelTrendScale& scale,
                                        double windowEnd, double width, double height, double valueLabelWidth,
                                        double referenceLabelWidth) {
    PanelTrendLayout layout;
    // Text widths of 50 and 40 give 58, which the minimum raises to 67; 50 and 70 give 78.
    layout.labelWidth = std::max(std::max(valueLabelWidth, referenceLabelWidth) + labelPadding, narrowestLabels);
    layout.plotWidth = std::max(width - layout.labelWidth, 1.0);
    layout.baseline = height - margin;
    layout.plotHeight = height - 2 * margin;

    const double windowStart = windowEnd - window;
    // A point 45 s before windowEnd gets f = 0.25, a quarter of the way across. The division by
    // the scale's height needs upper above lower.
    auto map = [&](const HistoryPoint& p) {
        double f = (p.time - windowStart) / window;
        // A negative or undefined position pins to the left edge.
        f = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
        const double y = layout.baseline - (p.value - scale.lower) / (scale.upper - scale.lower) * layout.plotHeight;
        return Point{f * layout.plotWidth, y};
    };
    layout.referenceY =
        layout.baseline - (scale.reference - scale.lower) / (scale.upper - scale.lower) * layout.plotHeight;

    std::vector<Point> run;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A gap of exactly 12 s keeps the line joined.
        if (i > 0 && points[i].time - points[i - 1].time > largestGap) {
            layout.runs.push_back(std::move(run));
            // A moved-from vector has unspecified contents, so it is emptied before the next run
            // starts.
            run.clear();
        }
        run.push_back(map(points[i]));
    }
    if (!run.empty()) layout.runs.push_back(std::move(run));
    if (!points.empty()) layout.newest = map(points.back());

    layout.valueLabelY = std::min(std::max(layout.newest.y, 7.0), height - 10);
    layout.referenceLabelY = layout.referenceY;
    // The reference label gives way, not the value label. At height 60, a value label at 30 and a
    // reference line at 33 are too close, so the reference label moves to 43; with the value label
    // at 45 it would move up to 32.
    if (std::abs(layout.referenceY - layout.valueLabelY) < labelSpacing) {
        layout.referenceLabelY =
            layout.valueLabelY < height - 22 ? layout.valueLabelY + labelSpacing : layout.valueLabelY - labelSpacing;
    }
    return layout;
}

}  // namespace vexa
