#pragma once

#include <chrono>

namespace vexa {

/// Wall-clock instant with sub-second precision; frames, snapshots and documents carry these.
using Date = std::chrono::system_clock::time_point;

/// Seconds since 1970 of a date, as a double.
double secondsSince1970(Date date);
/// The date that lies the given number of seconds after 1970.
Date dateFromSecondsSince1970(double seconds);

/// Wall time for dates, and the system uptime (which stops during suspend) for throttles,
/// rule timers, rate limits and caches.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    /// Seconds since boot, not counting time asleep.
    virtual double uptime() const = 0;

    /// The process-wide real clock.
    static Clock& system();
};

/// std::chrono::system_clock and CLOCK_MONOTONIC.
class SystemClock final : public Clock {
public:
    Date now() const override;
    double uptime() const override;
};

}  // namespace vexa
