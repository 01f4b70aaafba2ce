#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/MetricsEngine/Samplers/InterfaceInvalidation.h"
#include "Vexa/MetricsEngine/Samplers/PrimaryInterfaceCache.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/NetworkSource.h"

namespace vexa {

/// Network throughput of the primary interface (else the busiest one that is up), with totals
/// since the sampler was created.
class NetworkSampler final : public MetricSampler<NetworkSnapshot> {
public:
    /// Starts watching the source's configuration changes; without a watch the primary
    /// interface is refreshed by the 60-second rule alone.
    NetworkSampler(std::unique_ptr<NetworkSource> source, const Clock& clock);

    MetricID metricID() const override { return MetricID::network; }
    /// None when the counters cannot be read or no interface but loopback is listed; the
    /// previous counters, time and session counts then stay as they were.
    std::optional<NetworkSnapshot> sample() override;

private:
    std::unique_ptr<NetworkSource> source_;
    const Clock& clock_;
    std::optional<std::vector<InterfaceCounters>> previous_;
    std::uint64_t sessionIn_ = 0;
    std::uint64_t sessionOut_ = 0;
    std::optional<double> previousTime_;
    // Reused between samples so that a steady sampler allocates little.
    std::vector<InterfaceReading> readings_;
    std::vector<InterfaceCounters> scratch_;
    PrimaryInterfaceCache primary_;
    std::shared_ptr<InterfaceInvalidation> invalidation_;
};

}  // namespace vexa
