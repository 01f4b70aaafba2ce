/*
 * Reads and writes the open vocabularies as bare JSON strings, and derives an attention level's
 * kind from its text.
 */
#include "OstrelLink/Identifiers.h"

#include <nlohmann/json.hpp>

#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

AttentionLevel::AttentionLevel(std::string rawValue) : rawValue_(std::move(rawValue)) {
    for (const AttentionLevel* named : {&info, &warning, &critical}) {
        if (rawValue_ == named->rawValue_) kind_ = named->kind_;
    }
}

// Skips the public constructor and its name lookup, so the kind stays unknown whatever the text.
AttentionLevel AttentionLevel::unknown(std::string text) {
    AttentionLevel level;
    level.rawValue_ = std::move(text);
    return level;
}

void to_json(nlohmann::json& j, const AppID& value) { j = value.rawValue; }
void from_json(const nlohmann::json& j, AppID& value) { value.rawValue = LinkJSON::readString(j, "app identifier"); }

void to_json(nlohmann::json& j, const VisibilityOwner& value) { j = value.rawValue; }
void from_json(const nlohmann::json& j, VisibilityOwner& value) {
    value.rawValue = LinkJSON::readString(j, "visibility owner");
}

void to_json(nlohmann::json& j, const AttentionLevel& value) { j = value.rawValue(); }
void from_json(const nlohmann::json& j, AttentionLevel& value) {
    // The kind is not stored in JSON but looked up again: unknown("info") is written as "info" and
    // reads back with kind info.
    value = AttentionLevel(LinkJSON::readString(j, "attention level"));
}

}  // namespace ostrellink
