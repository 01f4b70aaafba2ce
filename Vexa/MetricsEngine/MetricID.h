#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vexa {

/// The metric domains in which sampling demand is expressed and metrics are named wherever
/// they are stored, published or parsed.
enum class MetricID {
    cpu,
    memory,
    network,
    disk,
    battery,
    gpu,
    sensors,
    power,
    processes,
    netproc,
    combined,
};

inline constexpr std::array<MetricID, 11> allMetricIDs = {
    MetricID::cpu,     MetricID::memory, MetricID::network,   MetricID::disk,    MetricID::battery,  MetricID::gpu,
    MetricID::sensors, MetricID::power,  MetricID::processes, MetricID::netproc, MetricID::combined,
};

/// Sets of identifiers are the unit of sampling demand throughout the system.
using MetricIDSet = std::set<MetricID>;

std::string_view toRaw(MetricID id);
/// Exact, case-sensitive match of a raw value; anything else is none.
std::optional<MetricID> metricIDFromRaw(std::string_view raw);

/// The symbol that stands for a domain ("cpu", "memorychip", …); empty for a domain that has none.
std::string_view symbolName(MetricID id);

}  // namespace vexa
