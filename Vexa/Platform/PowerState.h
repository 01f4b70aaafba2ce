#pragma once

#include <functional>

#include "Vexa/Platform/Observation.h"

namespace vexa {

/// Whether the system asks programs to save energy. Reported on the main thread.
class PowerState {
public:
    virtual ~PowerState() = default;
    virtual bool isLowPowerModeEnabled() const = 0;
    /// Called, without an initial call, when `isLowPowerModeEnabled` changed.
    virtual Observation observe(std::function<void()> changed) = 0;
};

}  // namespace vexa
