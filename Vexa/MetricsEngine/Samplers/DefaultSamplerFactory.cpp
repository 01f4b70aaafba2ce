#include "Vexa/MetricsEngine/SamplerFactory.h"

namespace vexa {

SamplerFactory defaultSamplerFactory() {
    SamplerFactory factory;
    // Each domain's entry is filled in as its sampler exists.
    return factory;
}

}  // namespace vexa
