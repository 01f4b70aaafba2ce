/*
 * Decides whether a rule is well formed, whether a metrics frame meets its condition, and how it
 * is worded and stored. Decoding checks only the JSON form, so a rule read back can still be out
 * of range; SmartRevealStore calls isValid on each decoded rule before keeping it. Limits are held
 * in the trigger's unit, and matches scales either the reading or the limit so that both sides
 * agree.
 */
#include "Vexa/SmartReveal/SmartRevealRule.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/StrictJSON.h"

namespace vexa {

namespace {

// Both ends are closed and finite, so infinity fails too. In bytes, 0.1 to 10000 means 100 kB to
// 10 GB per second for networkRate and 100 MB to 10 TB for diskFree.
bool thresholdInRange(SmartRevealTrigger trigger, double threshold) {
    // Written so that a NaN fails every test.
    switch (trigger) {
        case SmartRevealTrigger::memoryPressure: return threshold == 1 || threshold == 2;
        case SmartRevealTrigger::cpuLoad:
        case SmartRevealTrigger::batteryLevel: return threshold >= 1 && threshold <= 100;
        case SmartRevealTrigger::networkRate:
        case SmartRevealTrigger::diskFree: return threshold >= 0.1 && threshold <= 10000;
        case SmartRevealTrigger::onBattery: return threshold == 1;
    }
    return false;
}

// Filters each direction on its own: a NaN passed first to std::max would come back as the result
// and hide a good rate in the other direction.
std::optional<double> usableRate(const std::optional<double>& rate) {
    if (!rate || !std::isfinite(*rate) || *rate < 0) return std::nullopt;
    return rate;
}

}  // namespace

bool SmartRevealRule::isValid() const {
    // Unsigned comparison, so any negative value is out of range as well.
    return MenuBarItemConfig::isItemID(targetID) && thresholdInRange(trigger, threshold) &&
           static_cast<std::uint64_t>(hold) <= 300 && static_cast<std::uint64_t>(recovery) <= 600;
}

// None and false differ: none says the frame cannot answer, false says the condition is clear. The
// enabled flag is not looked at here.
std::optional<bool> SmartRevealRule::matches(const MetricsFrame& frame) const {
    switch (trigger) {
        case SmartRevealTrigger::memoryPressure: {
            if (!frame.memory || !frame.memory->pressure) return std::nullopt;
            switch (*frame.memory->pressure) {
                case MemoryPressure::critical: return true;
                case MemoryPressure::warning: return threshold == 1;
                case MemoryPressure::normal: return false;
            }
            return false;
        }
        case SmartRevealTrigger::cpuLoad:
            if (!frame.cpu || !std::isfinite(frame.cpu->totalUsage)) return std::nullopt;
            // totalUsage is a fraction: 0.85 becomes 85, which exceeds a limit of 80.
            return frame.cpu->totalUsage * 100 > threshold;
        case SmartRevealTrigger::networkRate: {
            if (!frame.network) return std::nullopt;
            const auto in = usableRate(frame.network->bytesInPerSecond);
            const auto out = usableRate(frame.network->bytesOutPerSecond);
            if (!in && !out) return std::nullopt;
            // The busier direction decides; the two are not added. With a limit of 5, rates of
            // 3,000,000 in and 3,000,000 out do not match, while 6,200,000 in with no usable out
            // rate does.
            return std::max(in.value_or(0), out.value_or(0)) > threshold * 1'000'000;
        }
        case SmartRevealTrigger::diskFree: {
            if (!frame.disk) return std::nullopt;
            const auto volume = frame.disk->startupVolume();
            if (!volume) return std::nullopt;
            return static_cast<double>(volume->availableForImportantUsage) < threshold * 1'000'000'000;
        }
        case SmartRevealTrigger::batteryLevel:
            if (!frame.battery || !frame.battery->present || !frame.battery->percent) return std::nullopt;
            return *frame.battery->percent < threshold;
        case SmartRevealTrigger::onBattery:
            if (!frame.battery) return std::nullopt;
            // A frame whose battery is not present gives false here, but none for batteryLevel.
            return frame.battery->present && !frame.battery->isPluggedIn;
    }
    return std::nullopt;
}

std::string SmartRevealRule::reason() const {
    if (trigger == SmartRevealTrigger::memoryPressure) {
        return threshold == 2 ? L10n::text("Memory pressure reached Critical.")
                              : L10n::text("Memory pressure reached Warning.");
    }
    return L10n::text("Matched the %@ rule.", title(trigger));
}

namespace {

template <typename Json>
void writeRule(Json& j, const SmartRevealRule& rule) {
    // nlohmann would write null, which no rule reads back from.
    if (!std::isfinite(rule.threshold)) throw std::invalid_argument("a rule's threshold is not finite");
    j = Json::object();
    j["id"] = rule.id.uuidString();
    j["targetID"] = rule.targetID;
    j["trigger"] = rule.trigger;
    j["threshold"] = rule.threshold;
    j["hold"] = rule.hold;
    j["recovery"] = rule.recovery;
    j["enabled"] = rule.enabled;
    j["notify"] = rule.notify;
    if (rule.presetSlot) j["presetSlot"] = *rule.presetSlot;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const SmartRevealRule& rule) { writeRule(j, rule); }

namespace {

// Fills a local rule and assigns it only at the end, so a throw halfway leaves the caller's rule
// as it was.
template <typename Json>
void readRule(const Json& j, SmartRevealRule& rule) {
    using namespace strictjson;
    if (!j.is_object()) wrongType(j, "an object");
    SmartRevealRule read;
    const auto id = UUID::parse(readString(j.at("id")));
    if (!id) throw std::invalid_argument("a rule's id is not a UUID");
    read.id = *id;
    read.targetID = readString(j.at("targetID"));
    j.at("trigger").get_to(read.trigger);
    read.threshold = readDouble(j.at("threshold"));
    read.hold = readInt64(j.at("hold"));
    read.recovery = readInt64(j.at("recovery"));
    read.enabled = readBool(j.at("enabled"));
    read.notify = readBool(j.at("notify"));
    // find is used because at would throw for a missing key. A slot that is present but malformed
    // still throws and fails the whole rule.
    if (const auto slot = j.find("presetSlot"); slot != j.end() && !slot->is_null()) {
        read.presetSlot = slot->template get<SmartRevealPresetSlot>();
    }
    rule = std::move(read);
}

}  // namespace

void from_json(const nlohmann::json& j, SmartRevealRule& rule) { readRule(j, rule); }
void from_json(const nlohmann::ordered_json& j, SmartRevealRule& rule) { readRule(j, rule); }

}  // namespace vexa
