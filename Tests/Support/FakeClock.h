#pragma once

#include "Vexa/Platform/Clock.h"

namespace vexa::testing {

/// A clock that moves only when a test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Date start = dateFromSecondsSince1970(1'700'000'000.0), double uptime = 1000.0)
        : now_(start), uptime_(uptime) {}

    Date now() const override { return now_; }
    double uptime() const override { return uptime_; }

    void setNow(Date date) { now_ = date; }
    void setUptime(double seconds) { uptime_ = seconds; }
    /// Moves wall time and uptime forward together.
    void advance(double seconds) {
        uptime_ += seconds;
        now_ += std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    }

private:
    Date now_;
    double uptime_;
};

}  // namespace vexa::testing
