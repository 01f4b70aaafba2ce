/*
 * Turns metrics frames into bounded series of points. `record` picks up to ten values from a
 * frame, and its `put` filter hands each usable one to a ring under the frame's timestamp. A
 * missing value adds nothing, so the series can differ in length and in their times.
 */
#include "Vexa/MetricsEngine/History/MetricHistory.h"

#include <cmath>
#include <optional>

namespace vexa {

// `next_` is the slot to write; once the ring is full it is also the oldest one. The empty test
// also keeps the modulo below from dividing by zero.
void HistoryRing::append(HistoryPoint point) {
    if (storage_.empty()) return;
    storage_[next_] = point;
    next_ = (next_ + 1) % storage_.size();
    if (count_ < storage_.size()) ++count_;
}

std::vector<HistoryPoint> HistoryRing::points(double since, double through) const {
    std::vector<HistoryPoint> out;
    if (count_ == 0) return out;
    out.reserve(count_);
    std::size_t cap = storage_.size();
    // `cap` is added first so that the unsigned subtraction cannot wrap: with 60 slots, 5 points
    // and `next_` at 5 this gives 0.
    std::size_t oldest = (next_ + cap - count_) % cap;
    for (std::size_t i = 0; i < count_; ++i) {
        const HistoryPoint& p = storage_[(oldest + i) % cap];
        if (since < p.time && p.time <= through) out.push_back(p);
    }
    return out;
}

MetricHistory::MetricHistory() {
    for (auto& ring : series_) ring = HistoryRing(capacity);
}

namespace {
// A larger double has no defined conversion to float, so `record` drops it.
constexpr double largestFloat = 3.4028234663852886e38;
}

void MetricHistory::record(const MetricsFrame& frame) {
    const double t = secondsSince1970(frame.timestamp);
    auto put = [&](Key key, std::optional<double> value) {
        if (!value || !std::isfinite(*value) || std::fabs(*value) > largestFloat) return;
        series_[static_cast<std::size_t>(key)].append(HistoryPoint{t, static_cast<float>(*value)});
    };

    if (frame.cpu) put(Key::cpuUsage, frame.cpu->totalUsage);
    if (frame.memory) {
        const auto& m = *frame.memory;
        if (m.total != 0) put(Key::memoryUsedRatio, static_cast<double>(m.used) / static_cast<double>(m.total));
        if (m.pressure) {
            double level = *m.pressure == MemoryPressure::normal ? 0 : *m.pressure == MemoryPressure::warning ? 1 : 2;
            put(Key::pressureLevel, level);
        }
    }
    if (frame.network) {
        put(Key::networkIn, frame.network->bytesInPerSecond);
        put(Key::networkOut, frame.network->bytesOutPerSecond);
    }
    if (frame.disk) {
        put(Key::diskReadRate, frame.disk->readBytesPerSecond);
        put(Key::diskWriteRate, frame.disk->writeBytesPerSecond);
        if (const VolumeSnapshot* startup = frame.disk->findStartupVolume()) {
            put(Key::startupVolumeFree, static_cast<double>(startup->availableForImportantUsage));
        }
    }
    if (frame.battery && frame.battery->present && frame.battery->percent) {
        put(Key::batteryFraction, *frame.battery->percent / 100.0);
    }
    if (frame.gpu) {
        std::optional<double> busiest;
        for (const auto& a : frame.gpu->accelerators) {
            // A NaN taken first would win against every later number, because comparisons with it
            // are false.
            if (!a.deviceUtilization || !std::isfinite(*a.deviceUtilization)) continue;
            if (!busiest || *a.deviceUtilization > *busiest) busiest = a.deviceUtilization;
        }
        put(Key::gpuUtilization, busiest);
    }
}

}  // namespace vexa
