#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexa {

/// An accelerator's performance statistics that are numbers, read as doubles.
using GPUStatistics = std::map<std::string, double, std::less<>>;

struct GPUCalculation {
    GPUCalculation() = delete;

    /// The statistic as a fraction: x ÷ 100 for a finite x from 0 to 100; none when the key is
    /// missing or its value lies outside that range.
    static std::optional<double> utilization(const GPUStatistics& statistics, std::string_view key);
};

}  // namespace vexa
