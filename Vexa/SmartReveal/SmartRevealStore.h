#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Defaults.h"
#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/UUID.h"
#include "Vexa/SmartReveal/SmartRevealRule.h"
#include "Vexa/SmartReveal/SmartRevealState.h"

namespace vexa {

/// The Smart Reveal rules of the process, kept in the user's defaults as one JSON document,
/// with each rule's evaluation state (in memory only) and the metric domains the enabled rules
/// need sampled. Main thread only.
///
/// A change made through `save`, `remove` and `removeTarget` runs in this order: `rules` and
/// `demand` change (observers are told when a value differs), the document is written, `onChange`
/// is called. A store without defaults lives in memory only and never reads nor writes.
class SmartRevealStore {
public:
    /// The defaults key of the rules document.
    static constexpr std::string_view documentKey = "vexa.smartReveal.rules.v1";

    /// The stored document: {"version":1,"rules":[…]}.
    struct Document {
        std::int64_t version = 1;
        std::vector<SmartRevealRule> rules;
    };

    /// Which rule reveals which item, by item identifier.
    using Reveals = std::map<std::string, SmartRevealRule>;
    /// Whether Smart Reveal may show the item with this identifier now.
    using CanReveal = std::function<bool(const std::string& targetID)>;

    /// Loads the stored document. One of another version or one that cannot be read as a whole
    /// gives no rules; invalid rules and later rules with an identifier already kept are dropped.
    /// Nothing is written back until the user changes something. Calls no callback.
    explicit SmartRevealStore(Defaults* defaults);

    SmartRevealStore(const SmartRevealStore&) = delete;
    SmartRevealStore& operator=(const SmartRevealStore&) = delete;

    /// The rules in their stored order.
    const std::vector<SmartRevealRule>& rules() const { return rules_; }
    /// The domains of the enabled rules' triggers.
    const MetricIDSet& demand() const { return demand_; }

    /// Observers are told after `rules` changed value.
    [[nodiscard]] Observation observeRules(ObserverList::Observer observer) {
        return rulesObservers_.observe(std::move(observer));
    }
    /// Observers are told after `demand` changed value.
    [[nodiscard]] Observation observeDemand(ObserverList::Observer observer) {
        return demandObservers_.observe(std::move(observer));
    }

    /// Inserts or replaces the given rules (matched by identifier), in order. Invalid rules are
    /// skipped; a rule equal to the stored one keeps its state, a replaced or added rule starts its
    /// evaluation afresh. Writes and calls `onChange` only when the list changed.
    void save(const std::vector<SmartRevealRule>& rules);
    /// Removes every rule with the identifier; an unknown identifier changes nothing.
    void remove(const UUID& id);
    /// Removes every rule of the item; an item without rules changes nothing.
    void removeTarget(const std::string& targetID);
    /// The user showed or hid the item by hand: its enabled rules stop revealing it until their
    /// condition clears. Nothing is written or announced.
    void suppressTarget(const std::string& targetID);
    /// Sampling paused: every hold and recovery starts again from the next frame; active rules
    /// stay active. Nothing is written or announced.
    void interruptTiming();

    /// Advances every enabled rule by one frame taken at `now` (system uptime in seconds) and
    /// returns the reveals: per item, the first active rule in list order. Calls `onActivation`
    /// for each rule that turned active, synchronously, after its state was stored.
    Reveals evaluate(const MetricsFrame& frame, double now, const CanReveal& canReveal);

    /// The evaluation state of a rule; none when the rule has none yet.
    std::optional<SmartRevealState> state(const UUID& id) const;

    /// Called after every change of the rule list, once it has been written.
    std::function<void()> onChange;
    /// Called when a rule turns active.
    std::function<void(const SmartRevealRule&)> onActivation;

private:
    void setRules(std::vector<SmartRevealRule> rules);
    void updateDemand();
    void changed();

    std::vector<SmartRevealRule> rules_;
    MetricIDSet demand_;
    std::map<UUID, SmartRevealState> states_;
    // Shared and never changed in place, so an evaluation keeps walking the rules it started with
    // while a callback changes the list.
    std::shared_ptr<const std::vector<SmartRevealRule>> enabledRules_;
    Defaults* defaults_;
    ObserverList rulesObservers_;
    ObserverList demandObservers_;
};

/// The document's JSON form, compact. Decoding gives none when the text, the document or any one
/// rule cannot be read; it checks neither the version nor the rules' validity. Encoding throws
/// std::invalid_argument for a rule that has no JSON form.
std::string encodeSmartRevealDocument(const SmartRevealStore::Document& document);
std::optional<SmartRevealStore::Document> decodeSmartRevealDocument(std::string_view text);

}  // namespace vexa
