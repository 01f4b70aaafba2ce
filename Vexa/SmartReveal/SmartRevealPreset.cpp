/*
 * Holds the fixed tables behind the Smart Reveal presets and turns presets and their slots into
 * JSON and back. A preset is stored by its raw name, and the reader finds it by comparing against
 * those same names, so both directions rest on one switch. Titles are localized for display and
 * play no part in storage. Reading throws on an unknown name and leaves the destination as it was.
 */
#include "Vexa/SmartReveal/SmartRevealPreset.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/StrictJSON.h"

namespace vexa {

// These names are the stored form: changing one makes JSON written with the old name unreadable.
std::string_view toRaw(SmartRevealPreset preset) {
    switch (preset) {
        case SmartRevealPreset::development: return "development";
        case SmartRevealPreset::videoEditing: return "videoEditing";
        case SmartRevealPreset::batteryLife: return "batteryLife";
        case SmartRevealPreset::minimalMenuBar: return "minimalMenuBar";
    }
    return "";
}

// The match is exact, so "batteryLife" is found and "BatteryLife" gives none. A preset left out of
// allSmartRevealPresets could still be written but not read back.
std::optional<SmartRevealPreset> smartRevealPresetFromRaw(std::string_view raw) {
    for (SmartRevealPreset preset : allSmartRevealPresets) {
        if (toRaw(preset) == raw) return preset;
    }
    return std::nullopt;
}

std::string title(SmartRevealPreset preset) {
    switch (preset) {
        case SmartRevealPreset::development: return L10n::text("Development");
        case SmartRevealPreset::videoEditing: return L10n::text("Video Editing");
        case SmartRevealPreset::batteryLife: return L10n::text("Battery Life");
        case SmartRevealPreset::minimalMenuBar: return L10n::text("Minimal Menu Bar");
    }
    return "";
}

namespace {

using Entry = SmartRevealPresetEntry;
using T = SmartRevealTrigger;

// The tables have static storage, so the spans that entries() returns stay valid for the whole
// run. The values are positional and depend on the field order of the entry type.
constexpr std::array<Entry, 2> developmentEntries = {
    Entry{MetricPart::cpuTotal, T::cpuLoad, 80, 10, 30},
    Entry{MetricPart::memoryUsed, T::memoryPressure, 1, 0, 30},
};
constexpr std::array<Entry, 2> videoEditingEntries = {
    Entry{MetricPart::memoryUsed, T::memoryPressure, 1, 5, 30},
    Entry{MetricPart::diskFree, T::diskFree, 50, 10, 60},
};
constexpr std::array<Entry, 1> batteryLifeEntries = {
    Entry{MetricPart::batteryPercent, T::batteryLevel, 20, 5, 60},
};
constexpr std::array<Entry, 1> minimalMenuBarEntries = {
    Entry{MetricPart::cpuTotal, T::cpuLoad, 90, 15, 15},
};

}  // namespace

std::span<const SmartRevealPresetEntry> entries(SmartRevealPreset preset) {
    switch (preset) {
        case SmartRevealPreset::development: return developmentEntries;
        case SmartRevealPreset::videoEditing: return videoEditingEntries;
        case SmartRevealPreset::batteryLife: return batteryLifeEntries;
        case SmartRevealPreset::minimalMenuBar: return minimalMenuBarEntries;
    }
    return {};
}

namespace {

// A template because nlohmann::json and ordered_json are distinct types. The ordered one keeps
// insertion order, so "preset" is written before "index".
template <typename Json>
void writeSlot(Json& j, const SmartRevealPresetSlot& slot) {
    j = Json::object();
    j["preset"] = std::string(toRaw(slot.preset));
    j["index"] = slot.index;
}

template <typename Json>
void readPreset(const Json& j, SmartRevealPreset& preset) {
    const auto found = smartRevealPresetFromRaw(strictjson::readString(j));
    // This is a standard exception, not one of nlohmann's, so a handler for
    // nlohmann::json::exception alone does not catch it.
    if (!found) throw std::invalid_argument("unknown Smart Reveal preset");
    preset = *found;
}

template <typename Json>
void readSlot(const Json& j, SmartRevealPresetSlot& slot) {
    if (!j.is_object()) strictjson::wrongType(j, "an object");
    // Filled first and copied at the end, so a bad index after a good preset does not leave the
    // caller's slot half changed.
    SmartRevealPresetSlot read;
    // at() throws when the key is missing, so both keys are required; other keys are ignored.
    readPreset(j.at("preset"), read.preset);
    read.index = strictjson::readInt64(j.at("index"));
    slot = read;
}

}  // namespace

void to_json(nlohmann::json& j, SmartRevealPreset preset) { j = std::string(toRaw(preset)); }
void to_json(nlohmann::ordered_json& j, SmartRevealPreset preset) { j = std::string(toRaw(preset)); }
void from_json(const nlohmann::json& j, SmartRevealPreset& preset) { readPreset(j, preset); }
void from_json(const nlohmann::ordered_json& j, SmartRevealPreset& preset) { readPreset(j, preset); }

void to_json(nlohmann::ordered_json& j, const SmartRevealPresetSlot& slot) { writeSlot(j, slot); }

void from_json(const nlohmann::json& j, SmartRevealPresetSlot& slot) { readSlot(j, slot); }
void from_json(const nlohmann::ordered_json& j, SmartRevealPresetSlot& slot) { readSlot(j, slot); }

}  // namespace vexa
