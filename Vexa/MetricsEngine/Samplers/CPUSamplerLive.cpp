/*
 * Gathers the Linux implementations of what a CPU sampler reads into one bundle: tick counters,
 * load averages, topology and system access are newly created on each call, while the clock is the
 * shared process-wide one.
 */
#include "Vexa/MetricsEngine/Samplers/CPUSampler.h"
#include "Vexa/Platform/Linux/LinuxCPUSources.h"
#include "Vexa/Platform/Linux/LinuxSystemAccess.h"

namespace vexa {

CPUSamplerSources CPUSamplerSources::live() {
    CPUSamplerSources sources;
    sources.ticks = std::make_unique<LinuxProcessorLoadSource>();
    sources.loadAverages = std::make_unique<LinuxLoadAverageSource>();
    sources.topology = std::make_unique<LinuxCPUTopologySource>();
    sources.system = std::make_shared<LinuxSystemAccess>();
    // The system clock is process-wide; the pointer only borrows it.
    sources.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &Clock::system());
    return sources;
}

}  // namespace vexa
