#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/UUID.h"
#include "Vexa/SmartReveal/SmartRevealPreset.h"
#include "Vexa/SmartReveal/SmartRevealTrigger.h"

namespace vexa {

/// One attention rule: while its trigger's condition lasts, the target item is shown although the
/// user hid it. Rules are kept and compared as whole values.
struct SmartRevealRule {
    UUID id;
    /// The identifier of the menu-bar item the rule reveals.
    std::string targetID;
    SmartRevealTrigger trigger = SmartRevealTrigger::memoryPressure;
    /// The condition's limit in the trigger's unit.
    double threshold = 0;
    /// Seconds the condition must hold before the rule becomes active.
    std::int64_t hold = 0;
    /// Seconds the condition must stay clear before an active rule becomes inactive.
    std::int64_t recovery = 0;
    bool enabled = false;
    /// Whether activation posts a user notification.
    bool notify = false;
    /// The preset entry that made the rule; none for a rule made by hand.
    std::optional<SmartRevealPresetSlot> presetSlot = std::nullopt;

    bool operator==(const SmartRevealRule&) const = default;

    /// A target that is an item identifier, a threshold in the trigger's range (exactly 1 or 2 for
    /// memory pressure, exactly 1 on battery), a hold of 0 to 300 and a recovery of 0 to 600 seconds.
    bool isValid() const;

    /// Whether the condition holds in the frame; none when the frame lacks the data to tell.
    /// Every comparison is strict: a value equal to the limit does not match.
    std::optional<bool> matches(const MetricsFrame& frame) const;

    /// The localized sentence that says why the rule revealed its target. It follows the rule's
    /// threshold, not what a frame showed.
    std::string reason() const;
};

// One object keyed by the field names ("presetSlot" only when there is a slot; the ordered form
// keeps the fields' order). Decoding ignores unknown keys, reads a missing or null "presetSlot"
// as none and throws for anything else that is not the form: nlohmann::json::exception for a
// missing key or a value of another type, std::invalid_argument for an unknown trigger or
// preset or an "id" that is not a UUID. Encoding throws std::invalid_argument for a threshold
// that is not finite, which has no JSON form.
void to_json(nlohmann::ordered_json& j, const SmartRevealRule& rule);
void from_json(const nlohmann::json& j, SmartRevealRule& rule);
void from_json(const nlohmann::ordered_json& j, SmartRevealRule& rule);

}  // namespace vexa
