#pragma once

#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/PowerState.h"

namespace vexa::testing {

/// A power state a test switches by hand; observers are told only of a change.
class FakePowerState final : public PowerState {
public:
    bool isLowPowerModeEnabled() const override { return lowPower_; }
    Observation observe(std::function<void()> changed) override { return observers_.observe(std::move(changed)); }

    void setLowPower(bool lowPower) {
        if (lowPower == lowPower_) return;
        lowPower_ = lowPower;
        observers_.notify();
    }
    bool observed() const { return !observers_.empty(); }

private:
    bool lowPower_ = false;
    ObserverList observers_;
};

}  // namespace vexa::testing
