#include "Vexa/Platform/Clock.h"

#include <ctime>

namespace vexa {

double secondsSince1970(Date date) { return std::chrono::duration<double>(date.time_since_epoch()).count(); }

Date dateFromSecondsSince1970(double seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

Date SystemClock::now() const { return std::chrono::system_clock::now(); }

double SystemClock::uptime() const {
    // CLOCK_MONOTONIC stops while the machine sleeps, as the caches and rule timers expect.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace vexa
