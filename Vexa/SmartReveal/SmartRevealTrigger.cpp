/*
 * Maps each trigger to its stored name, its title and the metric domain it needs. Rules store the
 * name in JSON; reading looks it up again and throws when no trigger has it. SmartRevealStore uses
 * the domain to work out what must be sampled.
 */
#include "Vexa/SmartReveal/SmartRevealTrigger.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/StrictJSON.h"

namespace vexa {

// These strings are in saved documents. Changing one makes any stored rule that uses it
// unreadable, and with it the whole rules document.
std::string_view toRaw(SmartRevealTrigger trigger) {
    switch (trigger) {
        case SmartRevealTrigger::memoryPressure: return "memoryPressure";
        case SmartRevealTrigger::cpuLoad: return "cpuLoad";
        case SmartRevealTrigger::networkRate: return "networkRate";
        case SmartRevealTrigger::diskFree: return "diskFree";
        case SmartRevealTrigger::batteryLevel: return "batteryLevel";
        case SmartRevealTrigger::onBattery: return "onBattery";
    }
    return "";
}

// Compares against toRaw for each entry of allSmartRevealTriggers, so a trigger left out of that
// array could be written but not read back.
std::optional<SmartRevealTrigger> smartRevealTriggerFromRaw(std::string_view raw) {
    for (SmartRevealTrigger trigger : allSmartRevealTriggers) {
        if (toRaw(trigger) == raw) return trigger;
    }
    return std::nullopt;
}

std::string title(SmartRevealTrigger trigger) {
    switch (trigger) {
        case SmartRevealTrigger::memoryPressure: return L10n::text("Memory Pressure");
        case SmartRevealTrigger::cpuLoad: return L10n::text("CPU Usage");
        case SmartRevealTrigger::networkRate: return L10n::text("Network Throughput");
        case SmartRevealTrigger::diskFree: return L10n::text("Free Disk Space");
        case SmartRevealTrigger::batteryLevel: return L10n::text("Battery Level");
        case SmartRevealTrigger::onBattery: return L10n::text("On Battery");
    }
    return "";
}

// Must name the part of the frame that SmartRevealRule::matches reads for the trigger; another
// domain could leave the rule without data. Both battery triggers share one.
MetricID metricID(SmartRevealTrigger trigger) {
    switch (trigger) {
        case SmartRevealTrigger::memoryPressure: return MetricID::memory;
        case SmartRevealTrigger::cpuLoad: return MetricID::cpu;
        case SmartRevealTrigger::networkRate: return MetricID::network;
        case SmartRevealTrigger::diskFree: return MetricID::disk;
        case SmartRevealTrigger::batteryLevel:
        case SmartRevealTrigger::onBattery: return MetricID::battery;
    }
    return MetricID::cpu;
}

void to_json(nlohmann::json& j, SmartRevealTrigger trigger) { j = std::string(toRaw(trigger)); }
void to_json(nlohmann::ordered_json& j, SmartRevealTrigger trigger) { j = std::string(toRaw(trigger)); }

namespace {

// On failure the caller's trigger keeps its value.
template <typename Json>
void readTrigger(const Json& j, SmartRevealTrigger& trigger) {
    const auto found = smartRevealTriggerFromRaw(strictjson::readString(j));
    if (!found) throw std::invalid_argument("unknown Smart Reveal trigger");
    trigger = *found;
}

}  // namespace

void from_json(const nlohmann::json& j, SmartRevealTrigger& trigger) { readTrigger(j, trigger); }
void from_json(const nlohmann::ordered_json& j, SmartRevealTrigger& trigger) { readTrigger(j, trigger); }

}  // namespace vexa
