/*
 * Keeps what the detail panel displays and decides which sampled frames reach it. `open` and
 * `close` change the state, publish it to the observers and only then call `onDemandChange`, so a
 * listener that asks `demand` gets the new answer. While the panel is open, `update` replaces the
 * shown frame, held back when several parts share the panel. `points` reads each trend from the
 * shared history, which this code only reads.
 */
#include "Vexa/Panels/PanelModel.h"

#include <chrono>
#include <utility>

#include "Vexa/MetricsEngine/SamplingPolicy.h"

namespace vexa {
namespace {

constexpr double publishInterval = 3;  // seconds of frame time between frames of a multi-part panel
constexpr double trendWindow = 60;

}  // namespace

PanelModel::PanelModel(std::shared_ptr<const MetricHistory> history, const Clock& clock)
    : history_(std::move(history)), clock_(clock), frame_(clock.now()) {}

// The parts are set before visibility, so an observer told that the panel opened already finds the
// new parts. The empty frame then removes readings left from the previous item.
void PanelModel::open(std::vector<MetricPart> parts) {
    setMetrics(std::move(parts));
    setVisible(true);
    setFrame(MetricsFrame(clock_.now()));
    // Without this, a panel of several parts could drop its first frame for coming too soon after
    // the previous item's last one.
    lastPublishedAt_.reset();
    if (onDemandChange) onDemandChange();
}

void PanelModel::close() {
    setVisible(false);
    setFrame(MetricsFrame(clock_.now()));
    // Checked here because assigning notifies the observers even when the reason was already
    // empty.
    if (revealReason_) assignRevealReason(std::nullopt);
    if (onDemandChange) onDemandChange();
}

void PanelModel::update(const MetricsFrame& frame) {
    if (!visible_) return;
    // Measured between frame timestamps, not against the clock. With the last frame shown at 10 s,
    // one at 12.9 s is dropped and one at 13 s is shown; one at 9 s gives -1 and is shown too.
    if (metrics_.size() >= 2 && lastPublishedAt_) {
        const double elapsed = std::chrono::duration<double>(frame.timestamp - *lastPublishedAt_).count();
        if (elapsed >= 0 && elapsed < publishInterval) return;
    }
    lastPublishedAt_ = frame.timestamp;
    setFrame(frame);
    ++revision_;
}

MetricIDSet PanelModel::demand() const {
    if (!visible_) return {};
    MetricIDSet domains;
    for (MetricPart part : metrics_) domains.insert(metricID(part));
    if (domains.contains(MetricID::cpu) || domains.contains(MetricID::memory)) domains.insert(MetricID::processes);
    return SamplingPolicy::demand(domains);
}

void PanelModel::setRevealReason(std::optional<std::string> reason) {
    if (reason == revealReason_) return;
    assignRevealReason(std::move(reason));
}

std::vector<HistoryPoint> PanelModel::points(MetricPart part) const {
    // Ends at the shown frame, not at the present, so trend and readings agree while newer frames
    // are held back.
    const double end = secondsSince1970(frame_.timestamp);
    return history_->series(historyKey(part)).points(end - trendWindow, end);
}

Observation PanelModel::observe(Property property, ObserverList::Observer observer) {
    return observers(property).observe(std::move(observer));
}

MetricHistory::Key PanelModel::historyKey(MetricPart part) {
    using Key = MetricHistory::Key;
    switch (part) {
        case MetricPart::cpuTotal: return Key::cpuUsage;
        case MetricPart::memoryUsed: return Key::memoryUsedRatio;
        case MetricPart::memoryPressure: return Key::pressureLevel;
        // The both-ways panel reads large as the download rate, so its trend follows it.
        case MetricPart::networkDown:
        case MetricPart::networkBoth: return Key::networkIn;
        case MetricPart::networkUp: return Key::networkOut;
        case MetricPart::diskRead: return Key::diskReadRate;
        case MetricPart::diskWrite: return Key::diskWriteRate;
        case MetricPart::diskFree: return Key::startupVolumeFree;
        case MetricPart::batteryPercent: return Key::batteryFraction;
        case MetricPart::gpuUsage: return Key::gpuUtilization;
    }
    return Key::cpuUsage;
}

void PanelModel::setVisible(bool visible) {
    visible_ = visible;
    visibleObservers_.notify();
}

void PanelModel::setMetrics(std::vector<MetricPart> metrics) {
    metrics_ = std::move(metrics);
    metricsObservers_.notify();
}

void PanelModel::setFrame(MetricsFrame frame) {
    frame_ = std::move(frame);
    frameObservers_.notify();
}

void PanelModel::assignRevealReason(std::optional<std::string> reason) {
    revealReason_ = std::move(reason);
    revealReasonObservers_.notify();
}

ObserverList& PanelModel::observers(Property property) {
    switch (property) {
        case Property::visible: return visibleObservers_;
        case Property::metrics: return metricsObservers_;
        case Property::frame: return frameObservers_;
        case Property::revealReason: return revealReasonObservers_;
    }
    return frameObservers_;
}

}  // namespace vexa
