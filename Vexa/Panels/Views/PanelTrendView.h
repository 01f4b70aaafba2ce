#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "Vexa/MetricsEngine/History/MetricHistory.h"
#include "Vexa/Panels/PanelTrendLayout.h"
#include "Vexa/Panels/PanelValue.h"
#include "Vexa/Panels/Views/PanelColors.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/Locale.h"

namespace vexa {

/// The last 60 seconds of one metric as a small area chart: the line and area of each run of
/// points, a reference line at the data's midpoint, a baseline, a dot on the newest point, the
/// newest and reference values at the right, and the captions "60 s ago" and "Now" below. Without
/// points it shows "Collecting…" instead of the chart.
class PanelTrendView final : public QWidget {
public:
    static constexpr int chartHeight = 70;

    PanelTrendView(const PanelColors& colors, std::vector<HistoryPoint> points, Date timestamp, PanelValue format,
                   const Locale& locale, QWidget* parent = nullptr);

    /// Shows the trend of a newer frame in place. The chart is redrawn only when what it draws
    /// changed (its points, the window's end or the labels). False, with nothing changed, when
    /// the chart would have to give way to its placeholder or the other way round.
    bool setTrend(std::vector<HistoryPoint> points, Date timestamp, PanelValue format, const Locale& locale);

private:
    class Canvas;
    Canvas* canvas_ = nullptr;
};

}  // namespace vexa
