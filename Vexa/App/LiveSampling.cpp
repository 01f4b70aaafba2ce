/*
 * Builds the objects that read this machine's metrics and puts them together for the scheduler.
 * The environment carries a factory, not finished samplers: a sampler and its Linux source are
 * made only when the matching factory function is called. The samplers are given the process-wide
 * clock directly, while the environment holds a shared pointer to that same clock.
 */
#include "Vexa/App/LiveSampling.h"

#include "Vexa/MetricsEngine/Samplers/BatterySampler.h"
#include "Vexa/MetricsEngine/Samplers/DiskSampler.h"
#include "Vexa/MetricsEngine/Samplers/GPUSampler.h"
#include "Vexa/MetricsEngine/Samplers/MemorySampler.h"
#include "Vexa/MetricsEngine/Samplers/NetworkSampler.h"
#include "Vexa/MetricsEngine/Samplers/ProcessSampler.h"
#include "Vexa/Platform/Linux/LinuxAcceleratorRegistry.h"
#include "Vexa/Platform/Linux/LinuxCPUSources.h"
#include "Vexa/Platform/Linux/LinuxDiskSource.h"
#include "Vexa/Platform/Linux/LinuxMemorySource.h"
#include "Vexa/Platform/Linux/LinuxNetworkSource.h"
#include "Vexa/Platform/Linux/LinuxPowerSources.h"
#include "Vexa/Platform/Linux/LinuxProcessTable.h"
#include "Vexa/Platform/Linux/LinuxSystemAccess.h"

namespace vexa {

namespace {

// The scheduler's queued work holds its clock; the system clock is process-wide, so the pointer
// only borrows it.
std::shared_ptr<const Clock> systemClock() {
    // Built from an empty owner, the pointer is not null but owns nothing: its use count is 0, and
    // no copy of it ever deletes the clock.
    return std::shared_ptr<const Clock>(std::shared_ptr<void>(), &Clock::system());
}

}  // namespace

SamplerFactory defaultSamplerFactory() {
    SamplerFactory factory;
    // These functions capture nothing, so the factory can outlive this call. Each call makes a new
    // source and hands it to the new sampler, so no two samplers share one.
    factory.cpu = [] { return std::make_unique<CPUSampler>(liveCPUSamplerSources(), Clock::system()); };
    factory.memory = [] {
        return std::make_unique<MemorySampler>(std::make_unique<LinuxMemorySource>(), Clock::system());
    };
    // Change notices are drained at each sample, on whichever queue samples, so the queue
    // itself is not needed.
    factory.network = [](SerialQueue&) {
        return std::make_unique<NetworkSampler>(std::make_unique<LinuxNetworkSource>(), Clock::system());
    };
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

CPUSamplerSources liveCPUSamplerSources() {
    CPUSamplerSources sources;
    // All four parts are made anew and belong to the returned struct, so each CPU sampler has its
    // own set.
    sources.ticks = std::make_unique<LinuxProcessorLoadSource>();
    sources.loadAverages = std::make_unique<LinuxLoadAverageSource>();
    sources.topology = std::make_unique<LinuxCPUTopologySource>();
    sources.system = std::make_unique<LinuxSystemAccess>();
    return sources;
}

SchedulerEnvironment liveSchedulerEnvironment(std::shared_ptr<MainPoster> mainPoster) {
    SchedulerEnvironment environment;
    // Every call makes another queue, so two environments would sample on two separate queues of
    // the same name.
    environment.queue = std::make_shared<ThreadSerialQueue>("vaz.uvarudorerur.vexa.metrics");
    environment.mainPoster = std::move(mainPoster);
    environment.clock = systemClock();
    environment.factory = defaultSamplerFactory();
    return environment;
}

}  // namespace vexa
