#pragma once

#include <cstdint>
#include <optional>

#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"

namespace vexa {

/// The shape of a domain sampler. A sampler keeps its own state between calls (previous
/// counters, caches) and is used from the scheduler's queue only.
template <typename SnapshotT>
class MetricSampler {
public:
    using Snapshot = SnapshotT;
    virtual ~MetricSampler() = default;
    virtual MetricID metricID() const = 0;
    /// The domain's reading, or none when there is none this time.
    virtual std::optional<Snapshot> sample() = 0;
};

/// The disk sampler also lets the scheduler force a re-read of the mounted volumes.
class DiskSampling : public MetricSampler<DiskSnapshot> {
public:
    /// Clears the volume list's time stamp so the next sample re-reads the mounted volumes.
    virtual void invalidateVolumes() = 0;
};

/// The process sampler has no metric identifier and always returns a snapshot.
class ProcessSampling {
public:
    virtual ~ProcessSampling() = default;
    virtual ProcessSnapshot sample() = 0;
};

/// Two counters kept together; the disk sampler keeps one per driver (bytes read, written).
struct CounterPair {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

}  // namespace vexa
