/*
 * Converts a percentage statistic to a fraction, rejecting out-of-range values instead of clamping
 * them: 37 gives 0.37, while 101 gives none.
 */
#include "Vexa/MetricsEngine/Samplers/GPUCalculation.h"

#include <cmath>

namespace vexa {

std::optional<double> GPUCalculation::utilization(const GPUStatistics& statistics, std::string_view key) {
    auto found = statistics.find(key);
    if (found == statistics.end()) return std::nullopt;
    double value = found->second;
    if (!std::isfinite(value) || value < 0 || value > 100) return std::nullopt;
    return value / 100.0;
}

}  // namespace vexa
