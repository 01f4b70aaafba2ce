#pragma once

#include "Vexa/MetricsEngine/MetricID.h"

namespace vexa {

/// Which metric domains can be sampled, and how a requested set of domains expands into the
/// set to sample.
struct SamplingPolicy {
    SamplingPolicy() = delete;

    /// {cpu, memory, network, disk, battery, gpu}.
    static const MetricIDSet& supported();

    /// The requested set intersected with `supported()`, plus `processes` when requested; `combined`
    /// adds cpu and memory. `sensors`, `power`, `netproc` and `combined` never appear in the result.
    static MetricIDSet demand(const MetricIDSet& requested);
};

}  // namespace vexa
