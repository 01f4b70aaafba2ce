#pragma once

#include <cstdint>
#include <string>

#include "Vexa/MetricsEngine/MetricSnapshot.h"

namespace vexa {

/// One process as read this time.
struct ProcessReading {
    ProcessIdentity id;
    std::string name;
    /// CPU time used so far (user + system, wrapping on overflow), in the time base's units.
    std::uint64_t ticks = 0;
    /// Physical footprint in bytes.
    std::uint64_t memory = 0;
};

}  // namespace vexa
