#pragma once

#include <vector>

#include <QWidget>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/History/MetricHistory.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Panels/PanelSectionContent.h"
#include "Vexa/Panels/Views/PanelColors.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Workspace.h"

namespace vexa {

class PanelText;
class PanelTrendView;

/// The panel's block for one metric part: heading (with the pressure badge when memory is under
/// pressure), the large reading beside its detail rows, the 60-second trend, and then the five
/// busiest processes (CPU and memory) or the button that hands a network diagnosis to the
/// network inspector. Built from one frame; a newer frame that leaves its rows as they are is
/// shown in place (`showFrame`), redrawing only the texts and the chart that changed.
class PanelMetricSection final : public QWidget {
public:
    /// `workspace` must outlive the section; only the diagnose button uses it.
    PanelMetricSection(const PanelColors& colors, MetricPart part, const MetricsFrame& frame,
                       std::vector<HistoryPoint> points, const Locale& locale, Workspace& workspace,
                       QWidget* parent = nullptr);

    const PanelSectionContent& content() const { return content_; }

    /// Shows a newer frame in place. False, with nothing changed, when the section's rows
    /// would change (a badge, the process list's length, the chart's placeholder): it is then
    /// built again.
    bool showFrame(const MetricsFrame& frame, std::vector<HistoryPoint> points);

private:
    QWidget* heading(const PanelColors& colors);
    QWidget* readingRow(const PanelColors& colors);
    QWidget* processRows(const PanelColors& colors);
    QWidget* diagnoseButton(const PanelColors& colors, Workspace& workspace);

    MetricPart part_;
    const Locale& locale_;
    PanelSectionContent content_;
    // What a newer frame changes, kept as they are made: the rows stay as built.
    PanelTrendView* trend_ = nullptr;
    PanelText* reading_ = nullptr;
    std::vector<PanelText*> detailLabels_, detailValues_, processNames_, processValues_;
};

}  // namespace vexa
