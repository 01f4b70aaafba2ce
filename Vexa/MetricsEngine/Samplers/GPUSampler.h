#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/Platform/AcceleratorRegistry.h"
#include "Vexa/Platform/Clock.h"

namespace vexa {

/// The load of every graphics accelerator. The accelerators are looked up on the first call,
/// again 60 seconds of uptime later, and right after a call that met one without statistics.
class GPUSampler final : public MetricSampler<GPUSnapshot> {
public:
    static constexpr double rediscoveryInterval = 60.0;

    GPUSampler(std::unique_ptr<AcceleratorRegistry> registry, const Clock& clock);

    MetricID metricID() const override { return MetricID::gpu; }
    /// None when no accelerator is known or none of them has statistics.
    std::optional<GPUSnapshot> sample() override;

private:
    struct Service {
        AcceleratorHandle handle = 0;
        std::string name;
        std::uint64_t registryID = 0;
    };

    void discover(double at);

    std::unique_ptr<AcceleratorRegistry> registry_;
    const Clock& clock_;
    std::vector<Service> services_;
    std::optional<double> discoveredAt_;
};

}  // namespace vexa
