#pragma once

#include <functional>
#include <map>
#include <utility>

#include "OstrelLink/LinkTimer.h"

namespace ostrellink::testing {

/// Virtual uptime: work runs only when a test advances the time past its deadline.
class ManualLinkTimer final : public LinkTimer {
public:
    explicit ManualLinkTimer(double uptime = 100.0) : now_(uptime) {}

    double uptime() const override { return now_; }
    void after(double seconds, std::function<void()> work) override {
        queue_.emplace(std::make_pair(now_ + seconds, next_++), std::move(work));
    }

    /// Moves the uptime forward, running due work in deadline order at its own deadline.
    void advance(double seconds) {
        const double until = now_ + seconds;
        while (!queue_.empty() && queue_.begin()->first.first <= until) {
            auto first = queue_.begin();
            now_ = first->first.first;
            auto work = std::move(first->second);
            queue_.erase(first);
            work();
        }
        now_ = until;
    }
    std::size_t pending() const { return queue_.size(); }

private:
    double now_;
    std::map<std::pair<double, int>, std::function<void()>> queue_;
    int next_ = 0;
};

}  // namespace ostrellink::testing
