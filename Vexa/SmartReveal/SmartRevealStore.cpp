/*
 * Holds the rule list and keeps three things in step with it: the per-rule states, the snapshot of
 * enabled rules and the set of metric domains they need. save, remove and removeTarget build a
 * changed copy of the list, erase the states of the rules they touch, and return early if the list
 * stays the same. Otherwise setRules swaps the copy in, and changed refreshes the snapshot and
 * demand, writes the document and calls onChange. Rule observers run before that refresh, so
 * demand still has its old value when they are told.
 */
#include "Vexa/SmartReveal/SmartRevealStore.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/StrictJSON.h"

namespace vexa {

std::string encodeSmartRevealDocument(const SmartRevealStore::Document& document) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["version"] = document.version;
    j["rules"] = document.rules;
    return j.dump();
}

// All or nothing: one rule with an unknown trigger or a bad identifier makes the whole document
// unreadable. Those arrive as std::invalid_argument, while syntax errors, missing keys and wrong
// types are nlohmann exceptions, hence two handlers.
std::optional<SmartRevealStore::Document> decodeSmartRevealDocument(std::string_view text) {
    try {
        const auto j = nlohmann::json::parse(text);
        if (!j.is_object()) return std::nullopt;
        SmartRevealStore::Document document;
        document.version = strictjson::readInt64(j.at("version"));
        const auto& rules = j.at("rules");
        // nlohmann iterates an object's values as well, so without this test an object of rules
        // would pass for a list.
        if (!rules.is_array()) return std::nullopt;
        for (const auto& rule : rules) document.rules.push_back(rule.get<SmartRevealRule>());
        return document;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

SmartRevealStore::SmartRevealStore(Defaults* defaults) : defaults_(defaults) {
    if (defaults_) {
        const std::string key(documentKey);
        const auto data = defaults_->data(key);
        const auto document =
            data
                ? decodeSmartRevealDocument(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))
                : std::nullopt;
        if (document && document->version == 1) {
            std::set<UUID> kept;
            for (const auto& rule : document->rules) {
                // Only a kept rule claims its identifier, so an invalid one hides no later valid one.
                if (rule.isValid() && kept.insert(rule.id).second) rules_.push_back(rule);
            }
            // Three rules of which one is invalid and one repeats a kept identifier leave one kept
            // and a count of two.
            if (const auto dropped = document->rules.size() - rules_.size()) {
                reportUnusableStoredValue(*defaults_, key, "Smart Reveal rules",
                                          std::to_string(dropped) + " of its " +
                                              std::to_string(document->rules.size()) +
                                              " rules are not valid or repeat another's identifier",
                                          "the other rules are used");
            }
        } else if (document) {
            reportUnusableStoredValue(*defaults_, key, "Smart Reveal rules", "it is of another version",
                                      "no rules are used");
        } else if (defaults_->contains(key)) {
            // The key exists but holds no readable document. An absent key reports nothing.
            reportUnusableStoredValue(*defaults_, key, "Smart Reveal rules",
                                      data ? "it is not a rules document" : "it is not a document",
                                      "no rules are used");
        }
    }
    // Needed even without defaults: it gives enabledRules_ its first list, which suppressTarget
    // dereferences.
    updateDemand();
}

void SmartRevealStore::save(const std::vector<SmartRevealRule>& rules) {
    auto copy = rules_;
    for (const auto& rule : rules) {
        if (!rule.isValid()) continue;
        // Searches the copy, so when one call names an identifier twice the later rule replaces
        // the earlier.
        const auto found = std::find_if(copy.begin(), copy.end(), [&](const auto& r) { return r.id == rule.id; });
        if (found != copy.end()) {
            if (*found == rule) continue;
            *found = rule;
        } else {
            copy.push_back(rule);
        }
        states_.erase(rule.id);
    }
    if (copy == rules_) return;
    setRules(std::move(copy));
    changed();
}

void SmartRevealStore::remove(const UUID& id) {
    auto copy = rules_;
    if (std::erase_if(copy, [&](const auto& r) { return r.id == id; }) == 0) return;
    states_.erase(id);
    setRules(std::move(copy));
    changed();
}

void SmartRevealStore::removeTarget(const std::string& targetID) {
    auto copy = rules_;
    bool any = false;
    // States are keyed by rule, not by item, so their identifiers are taken from the list before
    // its rules are erased.
    for (const auto& rule : rules_) {
        if (rule.targetID != targetID) continue;
        states_.erase(rule.id);
        any = true;
    }
    if (!any) return;
    std::erase_if(copy, [&](const auto& r) { return r.targetID == targetID; });
    setRules(std::move(copy));
    changed();
}

void SmartRevealStore::suppressTarget(const std::string& targetID) {
    for (const auto& rule : *enabledRules_) {
        // Replaces the whole state, so an active rule turns inactive and its times are cleared.
        if (rule.targetID == targetID) states_[rule.id] = SmartRevealState{.suppressed = true};
    }
}

void SmartRevealStore::interruptTiming() {
    // Times from before a pause would count the gap as time held. suppressed stays set, like
    // active.
    for (auto& [id, state] : states_) {
        state.began.reset();
        state.recovered.reset();
    }
}

std::optional<SmartRevealState> SmartRevealStore::state(const UUID& id) const {
    const auto found = states_.find(id);
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

void SmartRevealStore::setRules(std::vector<SmartRevealRule> rules) {
    if (rules == rules_) return;
    rules_ = std::move(rules);
    rulesObservers_.notify();
}

void SmartRevealStore::updateDemand() {
    auto enabled = std::make_shared<std::vector<SmartRevealRule>>();
    MetricIDSet demand;
    for (const auto& rule : rules_) {
        if (!rule.enabled) continue;
        enabled->push_back(rule);
        demand.insert(metricID(rule.trigger));
    }
    // Swapped before the demand test: a new threshold leaves demand equal, yet the snapshot must
    // carry it.
    enabledRules_ = std::move(enabled);
    if (demand == demand_) return;
    demand_ = std::move(demand);
    demandObservers_.notify();
}

void SmartRevealStore::changed() {
    updateDemand();
    if (defaults_) {
        try {
            const auto text = encodeSmartRevealDocument(Document{.version = 1, .rules = rules_});
            defaults_->setData(std::string(documentKey), Defaults::Data(text.begin(), text.end()));
        } catch (const std::exception&) {
            // A rule without a JSON form: the previous document stays; the list in memory is kept.
        }
    }
    if (onChange) onChange();
}

}  // namespace vexa
