#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "Vexa/MetricsEngine/MetricSnapshot.h"

namespace vexa {

struct HistoryPoint {
    double time = 0;  // seconds since 1970: the frame's timestamp
    float value = 0;
    bool operator==(const HistoryPoint&) const = default;
};

/// A fixed-capacity ring of points; once full, every append overwrites the oldest point.
class HistoryRing {
public:
    explicit HistoryRing(std::size_t capacity = 60) : storage_(capacity) {}

    void append(HistoryPoint point);
    /// The valid points with since < time <= through, oldest first.
    std::vector<HistoryPoint> points(double since, double through) const;

    std::size_t capacity() const { return storage_.size(); }
    std::size_t count() const { return count_; }

private:
    std::vector<HistoryPoint> storage_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

/// The last 60 readings of ten series, for the panel's trend charts. Main thread only.
class MetricHistory {
public:
    enum class Key : std::size_t {
        cpuUsage,
        memoryUsedRatio,
        pressureLevel,
        networkIn,
        networkOut,
        diskReadRate,
        diskWriteRate,
        startupVolumeFree,
        batteryFraction,
        gpuUtilization,
    };
    static constexpr std::size_t seriesCount = 10;
    static constexpr std::size_t capacity = 60;

    MetricHistory();

    /// Appends to each series that has a finite, single-precision-sized value in the frame.
    void record(const MetricsFrame& frame);

    const HistoryRing& series(Key key) const { return series_[static_cast<std::size_t>(key)]; }
    const HistoryRing& series(std::size_t index) const { return series_.at(index); }

private:
    std::array<HistoryRing, seriesCount> series_;
};

}  // namespace vexa
