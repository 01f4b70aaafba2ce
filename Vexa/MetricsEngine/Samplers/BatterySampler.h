#pragma once

#include <memory>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/MetricsEngine/Samplers/BatteryCadence.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/PowerSources.h"

namespace vexa {

/// The internal battery: the power-source description on every call, the registry entry
/// (capacities, voltage, current, cycles) at most every 10 seconds of uptime. Where the sources
/// hold no internal battery (or cannot be read), they are looked at again at that same cadence,
/// the calls in between answering as the last look did.
class BatterySampler final : public MetricSampler<BatterySnapshot> {
public:
    BatterySampler(std::unique_ptr<PowerSources> sources, const Clock& clock);

    MetricID metricID() const override { return MetricID::battery; }
    /// None when the power-source information is unavailable; the no-battery snapshot
    /// (`present` false) when it holds no internal battery.
    std::optional<BatterySnapshot> sample() override;

private:
    void refreshRegistry();

    std::unique_ptr<PowerSources> sources_;
    const Clock& clock_;
    BatteryCadence cadence_;
    PropertyMap cachedRegistry_;
    // Set while the last look found no internal battery: whether the sources could be read at all.
    std::optional<bool> withoutBattery_;
    BatteryCadence absentCadence_;
};

}  // namespace vexa
