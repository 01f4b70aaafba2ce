#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/SmartReveal/SmartRevealTrigger.h"

namespace vexa {

/// A ready-made set of Smart Reveal rules for a kind of work; raw values are the case names.
enum class SmartRevealPreset {
    development,
    videoEditing,
    batteryLife,
    minimalMenuBar,
};

inline constexpr std::array<SmartRevealPreset, 4> allSmartRevealPresets = {
    SmartRevealPreset::development,
    SmartRevealPreset::videoEditing,
    SmartRevealPreset::batteryLife,
    SmartRevealPreset::minimalMenuBar,
};

std::string_view toRaw(SmartRevealPreset preset);
/// Exact, case-sensitive match of a case name; anything else is none.
std::optional<SmartRevealPreset> smartRevealPresetFromRaw(std::string_view raw);
/// The localized title, e.g. "Video Editing".
std::string title(SmartRevealPreset preset);

/// One rule template of a preset.
struct SmartRevealPresetEntry {
    /// The reading the revealed item shows; used to find or make a suitable hidden item.
    MetricPart part = MetricPart::cpuTotal;
    SmartRevealTrigger trigger = SmartRevealTrigger::cpuLoad;
    /// In the trigger's unit.
    double threshold = 0;
    /// Seconds.
    std::int64_t hold = 0;
    /// Seconds.
    std::int64_t recovery = 0;

    bool operator==(const SmartRevealPresetEntry&) const = default;
};

/// The preset's rule templates in their fixed order; a slot's index counts into this list.
std::span<const SmartRevealPresetEntry> entries(SmartRevealPreset preset);

/// The marker a rule made from a preset carries: which preset, and the position of the entry in
/// that preset's list, counted from 0.
struct SmartRevealPresetSlot {
    SmartRevealPreset preset = SmartRevealPreset::development;
    std::int64_t index = 0;

    bool operator==(const SmartRevealPresetSlot&) const = default;
};

// A preset is written as its raw value. A slot is {"preset": raw value, "index": integer}, both
// required. Decoding throws std::invalid_argument for an unknown preset and
// nlohmann::json::exception for a missing key or a value of another type.
void to_json(nlohmann::json& j, SmartRevealPreset preset);
void to_json(nlohmann::ordered_json& j, SmartRevealPreset preset);
void from_json(const nlohmann::json& j, SmartRevealPreset& preset);
void from_json(const nlohmann::ordered_json& j, SmartRevealPreset& preset);
void to_json(nlohmann::ordered_json& j, const SmartRevealPresetSlot& slot);
void from_json(const nlohmann::json& j, SmartRevealPresetSlot& slot);
void from_json(const nlohmann::ordered_json& j, SmartRevealPresetSlot& slot);

}  // namespace vexa
