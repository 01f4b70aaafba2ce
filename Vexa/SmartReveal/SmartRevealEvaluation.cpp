#include <utility>

#include "Vexa/SmartReveal/SmartRevealStore.h"

namespace vexa {

namespace {

/// One step of a rule's hold and recovery timing; the first row that applies wins.
SmartRevealState advance(const SmartRevealState& old, std::optional<bool> match, double now,
                         const SmartRevealRule& rule) {
    // No data: keep revealing (or not), but every timer starts again when data returns.
    if (!match) return {.active = old.active, .suppressed = old.suppressed};
    // Out of play until the first clear frame.
    if (old.suppressed)
        return {.active = old.active, .began = old.began, .recovered = old.recovered, .suppressed = *match};
    if (*match) {
        const double began = old.began.value_or(now);
        const bool held = now - began >= static_cast<double>(rule.hold);
        return {.active = held || old.active, .began = began};
    }
    if (!old.active) return {.recovered = old.recovered};
    const double recovered = old.recovered.value_or(now);
    if (now - recovered >= static_cast<double>(rule.recovery)) return {};
    return {.active = true, .recovered = recovered};
}

}  // namespace

SmartRevealStore::Reveals SmartRevealStore::evaluate(const MetricsFrame& frame, double now,
                                                     const CanReveal& canReveal) {
    Reveals result;
    // The walk keeps the rules it started with, whatever a callback changes.
    const auto enabled = enabledRules_;
    for (const auto& rule : *enabled) {
        if (!canReveal(rule.targetID)) continue;
        const auto stored = states_.find(rule.id);
        const SmartRevealState old = stored == states_.end() ? SmartRevealState{} : stored->second;
        const SmartRevealState next = advance(old, rule.matches(frame), now, rule);
        states_[rule.id] = next;
        if (!next.active) continue;
        result.try_emplace(rule.targetID, rule);
        if (!old.active && onActivation) onActivation(rule);
    }
    return result;
}

}  // namespace vexa
