/*
 * Filters a requested set of metrics down to those that get sampled.
 */
#include "Vexa/MetricsEngine/SamplingPolicy.h"

namespace vexa {

const MetricIDSet& SamplingPolicy::supported() {
    static const MetricIDSet domains = {MetricID::cpu,  MetricID::memory,  MetricID::network,
                                        MetricID::disk, MetricID::battery, MetricID::gpu};
    return domains;
}

MetricIDSet SamplingPolicy::demand(const MetricIDSet& requested) {
    MetricIDSet result;
    for (MetricID id : requested) {
        // `processes` is tested apart because `supported()` leaves it out.
        if (supported().contains(id) || id == MetricID::processes) result.insert(id);
    }
    // For example, {combined, processes, sensors} becomes {cpu, memory, processes}.
    if (requested.contains(MetricID::combined)) {
        result.insert(MetricID::cpu);
        result.insert(MetricID::memory);
    }
    return result;
}

}  // namespace vexa
