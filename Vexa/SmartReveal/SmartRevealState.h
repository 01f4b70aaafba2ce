#pragma once

#include <optional>

namespace vexa {

/// Where one rule stands in its hold and recovery timing. Times are system uptime in seconds.
/// Kept in memory only: after a restart every rule starts from the default state.
struct SmartRevealState {
    /// The rule currently reveals its target.
    bool active = false;
    /// When the current run of matching frames began.
    std::optional<double> began = std::nullopt;
    /// When the condition was first seen clear while the rule was active.
    std::optional<double> recovered = std::nullopt;
    /// The user showed or hid the target by hand while the condition held; the rule stays out of
    /// play until the condition clears.
    bool suppressed = false;

    bool operator==(const SmartRevealState&) const = default;
};

}  // namespace vexa
