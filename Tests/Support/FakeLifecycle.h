/*
 * Lets a test raise pause and volume events by hand. Both ends of a pause go through one observer
 * list whose notification carries no arguments, so raise() stores the reason and the direction,
 * and each observer's wrapper reads them back.
 */
#pragma once

#include <string>

#include "Vexa/Platform/Lifecycle.h"
#include "Vexa/Platform/ObserverList.h"

namespace vexa::testing {

/// A lifecycle whose events a test raises by hand.
class FakeLifecycle final : public Lifecycle {
public:
    Observation observePauses(PauseHandler begin, PauseHandler end) override {
        return pauses_.observe([this, begin = std::move(begin), end = std::move(end)] {
            const auto& handler = begins_ ? begin : end;
            // An empty handler is skipped, so an observer may follow just one end of a pause.
            if (handler) handler(reason_);
        });
    }
    Observation observeVolumes(std::function<void()> changed) override { return volumes_.observe(std::move(changed)); }

    void beginPause(const std::string& reason) { raise(reason, true); }
    void endPause(const std::string& reason) { raise(reason, false); }
    void changeVolumes() { volumes_.notify(); }
    /// Whether anyone still observes; false once every observation has ended.
    bool observed() const { return !pauses_.empty() || !volumes_.empty(); }

private:
    void raise(const std::string& reason, bool begins) {
        // Both fields must be set before notify(), or observers would see the previous event.
        reason_ = reason;
        begins_ = begins;
        pauses_.notify();
    }

    ObserverList pauses_;
    ObserverList volumes_;
    std::string reason_;
    bool begins_ = false;
};

}  // namespace vexa::testing
