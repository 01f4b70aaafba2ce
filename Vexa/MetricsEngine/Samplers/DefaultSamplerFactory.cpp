#include "Vexa/MetricsEngine/SamplerFactory.h"

#include "Vexa/MetricsEngine/Samplers/MemorySampler.h"
#include "Vexa/Platform/Linux/LinuxMemorySource.h"

namespace vexa {

SamplerFactory defaultSamplerFactory() {
    SamplerFactory factory;
    // Each domain's entry is filled in as its sampler exists.
    factory.memory = [] {
        return std::make_unique<MemorySampler>(std::make_unique<LinuxMemorySource>(), Clock::system());
    };
    return factory;
}

}  // namespace vexa
