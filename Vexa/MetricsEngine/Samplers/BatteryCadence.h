#pragma once

#include <optional>

namespace vexa {

/// When the battery's registry entry is read again: on the first call and then once 10 seconds
/// of uptime have passed since the last read.
struct BatteryCadence {
    static constexpr double refreshInterval = 10.0;

    /// Uptime in seconds of the last registry read; none before the first.
    std::optional<double> lastRefresh;

    /// Whether the entry is due at this uptime; when it is, records the uptime as the last read.
    bool refresh(double now) {
        if (lastRefresh && now - *lastRefresh < refreshInterval) return false;
        lastRefresh = now;
        return true;
    }
};

}  // namespace vexa
