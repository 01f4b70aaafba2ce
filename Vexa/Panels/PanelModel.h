#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/History/MetricHistory.h"
#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/ObserverList.h"

namespace vexa {

/// The state of the detail panel: whether it is open, which parts it shows, the frame it shows
/// them from and the Smart Reveal reason of its item. Every assignment of a published property
/// (`visible`, `metrics`, `frame`, `revealReason`) tells that property's observers, also when the
/// value did not change. Main thread only.
class PanelModel {
public:
    enum class Property { visible, metrics, frame, revealReason };

    /// `history` is the process-wide history that the frame handler records into; `clock` gives
    /// the time of the empty frames shown before the first real one.
    PanelModel(std::shared_ptr<const MetricHistory> history, const Clock& clock);
    PanelModel(const PanelModel&) = delete;
    PanelModel& operator=(const PanelModel&) = delete;

    bool visible() const { return visible_; }
    const std::vector<MetricPart>& metrics() const { return metrics_; }
    const MetricsFrame& frame() const { return frame_; }
    const std::optional<std::string>& revealReason() const { return revealReason_; }
    /// Frames published by `update` since creation.
    std::int64_t revision() const { return revision_; }

    /// Called when the panel opens or closes, so the sampling demand can be recomputed.
    std::function<void()> onDemandChange;

    /// Opens the panel (or switches the open panel) to these parts; the next frame is shown at once.
    void open(std::vector<MetricPart> parts);
    void close();
    /// Shows a frame: while open, every frame for a single part; for two or more parts at most one
    /// per 3 s of frame time. A frame stamped before the last shown one is shown (the clock moved back).
    void update(const MetricsFrame& frame);
    /// The domains the open panel needs sampled: its parts' domains, plus processes for the CPU
    /// and memory sections' process lists. Empty while hidden.
    MetricIDSet demand() const;
    /// Assigns the reason only when it differs from the current one.
    void setRevealReason(std::optional<std::string> reason);
    /// The part's history over the 60 s that end at the shown frame's timestamp, oldest first.
    std::vector<HistoryPoint> points(MetricPart part) const;

    [[nodiscard]] Observation observe(Property property, ObserverList::Observer observer);

    /// The history series that a part's trend draws.
    static MetricHistory::Key historyKey(MetricPart part);

private:
    void setVisible(bool visible);
    void setMetrics(std::vector<MetricPart> metrics);
    void setFrame(MetricsFrame frame);
    void assignRevealReason(std::optional<std::string> reason);
    ObserverList& observers(Property property);

    std::shared_ptr<const MetricHistory> history_;
    const Clock& clock_;
    bool visible_ = false;
    std::vector<MetricPart> metrics_;
    MetricsFrame frame_;
    std::optional<std::string> revealReason_;
    std::optional<Date> lastPublishedAt_;
    std::int64_t revision_ = 0;
    ObserverList visibleObservers_, metricsObservers_, frameObservers_, revealReasonObservers_;
};

}  // namespace vexa
