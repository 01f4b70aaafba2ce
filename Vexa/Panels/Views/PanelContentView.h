#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Vexa/Panels/PanelController.h"
#include "Vexa/Panels/PanelModel.h"
#include "Vexa/Panels/Views/PanelColors.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Workspace.h"

class QVBoxLayout;

namespace vexa {

class PanelMetricSection;

/// The detail panel's whole content, 300 wide: one section per part of the model with dividers
/// between them, the Smart Reveal banner when the model holds a reason, and the footer with the
/// system monitor and the settings buttons. Sections taller than the room the panel has scroll.
/// Rebuilt from the model when its parts, reason or visibility change; a new frame is shown in
/// place where it leaves the sections' rows as they are, so only what changed is redrawn.
class PanelContentView final : public QWidget {
public:
    static constexpr int panelWidth = 300;

    /// `model`, `locale` and `workspace` must outlive the view.
    PanelContentView(PanelModel& model, double maximumHeight, const PanelColors& colors,
                     std::function<void()> onSettings, const Locale& locale, Workspace& workspace,
                     QWidget* parent = nullptr);

    /// The controller's content factory for the Qt panel host.
    static PanelController::ContentFactory factory(const Locale& locale, Workspace& workspace);

    /// Whether the sections are shown in a scrolling area, and how tall their area is.
    bool scrolls() const { return scrolls_; }
    int sectionsHeight() const { return sectionsHeight_; }

private:
    void rebuild();
    /// Shows the model's frame in the sections built; rebuilds when that cannot be done in place.
    void showFrame();
    QWidget* makeSections(int rightInset);
    QWidget* divider(QWidget* parent, const char* name);
    QWidget* banner(const std::string& reason, QWidget* parent);
    QWidget* footer();

    PanelModel& model_;
    double maximumHeight_;
    PanelColors colors_;
    std::function<void()> onSettings_;
    const Locale& locale_;
    Workspace& workspace_;
    std::optional<std::string> systemMonitor_;
    QWidget* holder_ = nullptr;
    QVBoxLayout* areaLayout_ = nullptr;
    QWidget* area_ = nullptr;
    // The sections of the last area made, in order.
    std::vector<PanelMetricSection*> sections_;
    // What the shown sections were built for.
    std::vector<MetricPart> builtMetrics_;
    std::optional<std::string> builtReason_;
    bool scrolls_ = false;
    int sectionsHeight_ = 0;
    std::vector<Observation> observations_;
};

}  // namespace vexa
