#pragma once

#include <optional>
#include <string>

namespace vexa {

/// The primary network interface as last read, and when (system uptime, seconds).
struct PrimaryInterfaceCache {
    /// The name is read again this long after the last read.
    static constexpr double lifetimeSeconds = 60.0;

    std::optional<std::string> name;
    /// Absent when never read or invalidated.
    std::optional<double> refreshedAt;

    bool isStale(double now) const { return !refreshedAt || now - *refreshedAt >= lifetimeSeconds; }
};

}  // namespace vexa
