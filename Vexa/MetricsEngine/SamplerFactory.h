#pragma once

#include <functional>
#include <memory>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

/// Makes the samplers of a sampling state. The scheduler is given one so that tests can put
/// scripted samplers in any domain. An empty entry means the domain has no sampler here.
struct SamplerFactory {
    std::function<std::unique_ptr<MetricSampler<CPUSnapshot>>()> cpu;
    std::function<std::unique_ptr<MetricSampler<MemorySnapshot>>()> memory;
    /// The network sampler is given the scheduler's queue, where its change notices arrive.
    std::function<std::unique_ptr<MetricSampler<NetworkSnapshot>>(SerialQueue&)> network;
    std::function<std::unique_ptr<DiskSampling>()> disk;
    std::function<std::unique_ptr<MetricSampler<BatterySnapshot>>()> battery;
    std::function<std::unique_ptr<MetricSampler<GPUSnapshot>>()> gpu;
    std::function<std::unique_ptr<ProcessSampling>()> processes;
};

}  // namespace vexa
