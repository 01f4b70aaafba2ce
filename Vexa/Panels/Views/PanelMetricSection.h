#pragma once

#include <vector>

#include <QWidget>

#include "Vexa/MetricsEngine/History/MetricHistory.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Panels/PanelSectionContent.h"
#include "Vexa/Panels/Views/PanelColors.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Workspace.h"
#include "Vexa/Settings/MenuBarItemConfig.h"

namespace vexa {

/// The panel's block for one metric part: heading (with the pressure badge when memory is under
/// pressure), the large reading beside its detail rows, the 60-second trend, and then the five
/// busiest processes (CPU and memory) or the button that hands a network diagnosis to the
/// network inspector. Built from one frame; rebuilt, not updated, when the panel publishes.
class PanelMetricSection final : public QWidget {
public:
    /// `workspace` must outlive the section; only the diagnose button uses it.
    PanelMetricSection(const PanelColors& colors, MetricPart part, const MetricsFrame& frame,
                       std::vector<HistoryPoint> points, const Locale& locale, Workspace& workspace,
                       QWidget* parent = nullptr);

    const PanelSectionContent& content() const { return content_; }

private:
    QWidget* heading(const PanelColors& colors);
    QWidget* readingRow(const PanelColors& colors);
    QWidget* processRows(const PanelColors& colors);
    QWidget* diagnoseButton(const PanelColors& colors, Workspace& workspace);

    PanelSectionContent content_;
};

}  // namespace vexa
