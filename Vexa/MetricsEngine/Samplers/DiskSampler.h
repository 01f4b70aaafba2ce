#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/DiskSource.h"

namespace vexa {

/// Storage throughput summed over the block-storage drivers, their cumulative totals, and the
/// mounted volumes with their capacities.
class DiskSampler final : public DiskSampling {
public:
    /// Drivers are looked up again this long after the last lookup (and after any failed read).
    static constexpr double driverLifetimeSeconds = 60.0;
    /// The volume list is read again this long after the last read (and after invalidateVolumes).
    static constexpr double volumeLifetimeSeconds = 60.0;

    DiskSampler(std::unique_ptr<DiskSource> source, const Clock& clock);

    MetricID metricID() const override { return MetricID::disk; }
    /// None when no driver delivers counters; nothing of the sampler's state changes then.
    std::optional<DiskSnapshot> sample() override;
    void invalidateVolumes() override { cachedVolumesAt_.reset(); }

private:
    using DriverCounters = std::vector<std::pair<std::string, CounterPair>>;

    void discover(double now);
    std::vector<VolumeSnapshot> readVolumes();

    std::unique_ptr<DiskSource> source_;
    const Clock& clock_;
    DriverCounters previous_;
    std::optional<double> previousTime_;
    std::vector<VolumeSnapshot> cachedVolumes_;
    std::optional<double> cachedVolumesAt_;
    std::vector<std::string> services_;
    std::optional<double> discoveredAt_;
    // Reused between samples.
    DriverCounters current_;
    std::vector<std::optional<DiskByteCounters>> readings_;
};

}  // namespace vexa
