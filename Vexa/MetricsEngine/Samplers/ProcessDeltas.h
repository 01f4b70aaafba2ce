#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/MetricsEngine/Samplers/ProcessReading.h"

namespace vexa {

/// What the process sampler remembers between two readings, and the step that turns a reading
/// into the two top lists.
struct ProcessDeltas {
    /// Ticks of each process of the last reading.
    std::unordered_map<ProcessIdentity, std::uint64_t, ProcessIdentityHash> previous;
    /// Uptime in seconds of the last reading.
    std::optional<double> previousTime;

    /// The snapshot of this reading: CPU shares against the previous reading (elapsed uptime,
    /// ticks converted to nanoseconds by numerator ÷ denominator), the `count` busiest and the
    /// `count` largest processes. Then this reading becomes the previous one.
    ProcessSnapshot update(const std::vector<ProcessReading>& readings, double time, std::uint32_t numerator,
                           std::uint32_t denominator, int count, std::int64_t skipped);

    /// The first `count` rows, highest CPU share (absent counts as 0) or largest footprint first;
    /// equal keys go lower pid first, then in their given order. Empty for a count of 0 or less.
    static std::vector<ProcessRow> top(std::vector<ProcessRow> rows, int count, bool cpu);
};

}  // namespace vexa
