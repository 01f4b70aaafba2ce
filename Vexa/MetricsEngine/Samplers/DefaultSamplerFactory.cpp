/*
 * Assembles the table of callables that create the samplers, one for each metric domain. Building
 * the table creates no sampler or source; that happens when an entry is called, and each call
 * makes a new sampler. The battery, disk, GPU, memory, network and process entries hand over a
 * Linux source of their own together with the system clock.
 */
#include "Vexa/MetricsEngine/SamplerFactory.h"

#include "Vexa/MetricsEngine/Samplers/BatterySampler.h"
#include "Vexa/MetricsEngine/Samplers/CPUSampler.h"
#include "Vexa/MetricsEngine/Samplers/DiskSampler.h"
#include "Vexa/MetricsEngine/Samplers/GPUSampler.h"
#include "Vexa/MetricsEngine/Samplers/MemorySampler.h"
#include "Vexa/MetricsEngine/Samplers/NetworkSampler.h"
#include "Vexa/MetricsEngine/Samplers/ProcessSampler.h"
#include "Vexa/Platform/Linux/LinuxAcceleratorRegistry.h"
#include "Vexa/Platform/Linux/LinuxDiskSource.h"
#include "Vexa/Platform/Linux/LinuxMemorySource.h"
#include "Vexa/Platform/Linux/LinuxNetworkSource.h"
#include "Vexa/Platform/Linux/LinuxPowerSources.h"
#include "Vexa/Platform/Linux/LinuxProcessTable.h"

namespace vexa {

SamplerFactory defaultSamplerFactory() {
    SamplerFactory factory;
    // Each domain's entry is filled in as its sampler exists.
    factory.cpu = [] { return std::make_unique<CPUSampler>(); };
    factory.memory = [] {
        return std::make_unique<MemorySampler>(std::make_unique<LinuxMemorySource>(), Clock::system());
    };
    // Change notices are drained at each sample, on whichever queue samples, so the queue
    // itself is not needed.
    factory.network = [](SerialQueue&) {
        return std::make_unique<NetworkSampler>(std::make_unique<LinuxNetworkSource>(), Clock::system());
    };
    // The sampler takes ownership of its source but keeps only a reference to the clock, so the
    // clock has to outlive it. The same holds for the battery and GPU entries.
    factory.disk = [] { return std::make_unique<DiskSampler>(std::make_unique<LinuxDiskSource>(), Clock::system()); };
    factory.battery = [] {
        return std::make_unique<BatterySampler>(std::make_unique<LinuxPowerSources>(), Clock::system());
    };
    factory.gpu = [] {
        return std::make_unique<GPUSampler>(std::make_unique<LinuxAcceleratorRegistry>(), Clock::system());
    };
    factory.processes = [] {
        return std::make_unique<ProcessSampler>(std::make_unique<LinuxProcessTable>(), Clock::system());
    };
    return factory;
}

}  // namespace vexa
