#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Vexa/MetricsEngine/MetricSnapshot.h"

namespace vexa {

/// Chooses the interface a network snapshot describes and derives its rates. Pure.
struct NetworkCalculation {
    /// The primary interface when it is up, else the up interface with the highest combined
    /// throughput (the first on a tie, the first up one without earlier counters). Rates need
    /// earlier counters of the chosen interface and an elapsed time above 0; a counter that went
    /// backwards counts as no change. Session counts are left 0.
    static NetworkSnapshot snapshot(const std::vector<InterfaceCounters>& current,
                                    const std::optional<std::vector<InterfaceCounters>>& previous,
                                    const std::optional<std::string>& primary, double elapsed, Date timestamp);

    /// The first counters of that name, or none.
    static const InterfaceCounters* find(const std::vector<InterfaceCounters>& list, const std::string& name);
    /// current − previous, or 0 when the counter went backwards.
    static std::uint64_t increase(std::uint64_t current, std::uint64_t previous) {
        return current >= previous ? current - previous : 0;
    }

    NetworkCalculation() = delete;
};

}  // namespace vexa
