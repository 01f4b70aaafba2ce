#pragma once

#include <functional>
#include <memory>

namespace ostrellink {

/// The system uptime and a place to run work a little later, off the caller's thread. The
/// change notification's coalescing runs on it.
class LinkTimer {
public:
    virtual ~LinkTimer() = default;
    /// Seconds of system uptime (CLOCK_MONOTONIC: it stops while the machine sleeps).
    virtual double uptime() const = 0;
    /// Runs `work` once, `seconds` from now, on the timer's own thread; never on the caller's.
    virtual void after(double seconds, std::function<void()> work) = 0;

    /// The process-wide timer: one thread, started on first use, kept for the process's life.
    static std::shared_ptr<LinkTimer> utility();
};

}  // namespace ostrellink
