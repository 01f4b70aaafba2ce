#pragma once

#include <memory>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/MemorySource.h"

namespace vexa {

/// Composes the kernel's page counts, memory size, swap usage and pressure level into a
/// memory snapshot. Keeps no state between samples: every sample stands on its own.
class MemorySampler final : public MetricSampler<MemorySnapshot> {
public:
    MemorySampler(std::unique_ptr<MemorySource> source, const Clock& clock);

    MetricID metricID() const override { return MetricID::memory; }
    /// None when the page counts, the page size or the memory size cannot be read.
    std::optional<MemorySnapshot> sample() override;

    /// The kernel's pressure code: 1 normal, 2 warning, 4 critical; anything else is no level.
    static std::optional<MemoryPressure> pressure(std::int32_t code);

private:
    std::unique_ptr<MemorySource> source_;
    const Clock& clock_;
};

}  // namespace vexa
