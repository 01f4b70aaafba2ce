#include "Vexa/SmartReveal/SmartRevealRule.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/StrictJSON.h"

namespace vexa {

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
    if (const auto slot = j.find("presetSlot"); slot != j.end() && !slot->is_null()) {
        read.presetSlot = slot->template get<SmartRevealPresetSlot>();
    }
    rule = std::move(read);
}

}  // namespace

void from_json(const nlohmann::json& j, SmartRevealRule& rule) { readRule(j, rule); }
void from_json(const nlohmann::ordered_json& j, SmartRevealRule& rule) { readRule(j, rule); }

}  // namespace vexa
