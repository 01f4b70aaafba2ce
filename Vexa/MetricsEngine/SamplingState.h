#pragma once

#include <memory>

#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/MetricsEngine/SamplerFactory.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

/// The samplers of one sampling context: the scheduler's timer, or a single one-off reading.
/// Read and written only on the scheduler's queue. A sampler exists only while its domain is
/// demanded, so one that is dropped and made again starts without previous counters.
class SamplingState {
public:
    SamplingState(SamplerFactory factory, std::shared_ptr<const Clock> clock);

    /// Makes the missing samplers of `domains`, reads them in domain order and stamps the frame
    /// after all of them ran. Domains without a sampler here leave their member absent.
    MetricsFrame sample(const MetricIDSet& domains, SerialQueue& queue);

    /// Drops the sampler of every domain that `domains` does not contain.
    void retainOnly(const MetricIDSet& domains);

    /// Makes the disk sampler, if there is one, re-read the mounted volumes at its next sample.
    void invalidateVolumes();

    bool hasSampler(MetricID id) const;

private:
    SamplerFactory factory_;
    std::shared_ptr<const Clock> clock_;
    std::unique_ptr<MetricSampler<CPUSnapshot>> cpu_;
    std::unique_ptr<MetricSampler<MemorySnapshot>> memory_;
    std::unique_ptr<MetricSampler<NetworkSnapshot>> network_;
    std::unique_ptr<DiskSampling> disk_;
    std::unique_ptr<MetricSampler<BatterySnapshot>> battery_;
    std::unique_ptr<MetricSampler<GPUSnapshot>> gpu_;
    std::unique_ptr<ProcessSampling> processes_;
};

}  // namespace vexa
