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

/// The detail panel's whole content, 300 wide: one section per part of the model with dividers
/// between them, the Smart Reveal banner when the model holds a reason, and the footer with the
/// system monitor and the settings buttons. Sections taller than the room the panel has scroll.
/// Rebuilt from the model whenever it publishes; keeps no state of its own.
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
    bool scrolls_ = false;
    int sectionsHeight_ = 0;
    std::vector<Observation> observations_;
};

}  // namespace vexa
