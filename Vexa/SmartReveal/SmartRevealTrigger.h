#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Vexa/MetricsEngine/MetricID.h"

namespace vexa {

/// The condition a Smart Reveal rule watches; raw values are the case names.
enum class SmartRevealTrigger {
    memoryPressure,  // threshold: 1 = warning or worse, 2 = critical only
    cpuLoad,         // threshold: percent of total CPU usage
    networkRate,     // threshold: megabytes (10^6 bytes) per second
    diskFree,        // threshold: gigabytes (10^9 bytes) free
    batteryLevel,    // threshold: percent of battery charge
    onBattery,       // threshold: always 1
};

inline constexpr std::array<SmartRevealTrigger, 6> allSmartRevealTriggers = {
    SmartRevealTrigger::memoryPressure, SmartRevealTrigger::cpuLoad,      SmartRevealTrigger::networkRate,
    SmartRevealTrigger::diskFree,       SmartRevealTrigger::batteryLevel, SmartRevealTrigger::onBattery,
};

std::string_view toRaw(SmartRevealTrigger trigger);
/// Exact, case-sensitive match of a case name; anything else is none.
std::optional<SmartRevealTrigger> smartRevealTriggerFromRaw(std::string_view raw);
/// The localized title, e.g. "CPU Usage".
std::string title(SmartRevealTrigger trigger);
/// The domain that must be sampled to evaluate the trigger.
MetricID metricID(SmartRevealTrigger trigger);

// Raw-value coding; decoding throws std::invalid_argument for an unknown string and
// nlohmann::json::type_error for a value that is not a string.
void to_json(nlohmann::json& j, SmartRevealTrigger trigger);
void to_json(nlohmann::ordered_json& j, SmartRevealTrigger trigger);
void from_json(const nlohmann::json& j, SmartRevealTrigger& trigger);
void from_json(const nlohmann::ordered_json& j, SmartRevealTrigger& trigger);

}  // namespace vexa
