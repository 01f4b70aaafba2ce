/*
 * Checks the store that keeps Smart Reveal rules in memory, saves them as one versioned JSON
 * document in the user defaults, and tracks a state per rule. The tests seed and read the fake
 * defaults directly, so they can compare the stored bytes and count the writes. Loading never
 * writes; a real change updates the list, writes the document and then calls onChange, while a
 * call that changes no rule does neither. Rule states and metric demand follow from the list:
 * editing or removing a rule drops its state, and enabled rules decide the demand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/RecordingLogSink.h"
#include "Vexa/SmartReveal/SmartRevealStore.h"

using namespace vexa;
// Written as the store writes: keys in field order.
using json = nlohmann::ordered_json;
using vexa::testing::FakeDefaults;

namespace {

const std::string key(SmartRevealStore::documentKey);
const UUID idA = *UUID::parse("00000000-0000-4000-8000-00000000000A");
const UUID idB = *UUID::parse("00000000-0000-4000-8000-00000000000B");
const UUID idC = *UUID::parse("00000000-0000-4000-8000-00000000000C");

// Builds a rule that passes the store's checks. With no hold time a cpuLoad rule at 80 can become
// active on the first busy frame.
SmartRevealRule rule(UUID id, std::string target = "mbi-cpu", SmartRevealTrigger trigger = SmartRevealTrigger::cpuLoad,
                     bool enabled = true) {
    return SmartRevealRule{.id = id,
                           .targetID = std::move(target),
                           .trigger = trigger,
                           .threshold = trigger == SmartRevealTrigger::cpuLoad ? 80.0 : 1.0,
                           .hold = 0,
                           .recovery = 0,
                           .enabled = enabled};
}

Defaults::Data bytes(const std::string& text) { return Defaults::Data(text.begin(), text.end()); }

// Missing data and empty data both come back as an empty string, so tests that must tell whether
// something was written look at the write count as well.
std::string storedText(const FakeDefaults& defaults) {
    const auto data = defaults.data(key);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

std::string document(int version, std::vector<json> rules) {
    return json{{"version", version}, {"rules", rules}}.dump();
}

std::vector<UUID> ids(const SmartRevealStore& store) {
    std::vector<UUID> result;
    for (const auto& r : store.rules()) result.push_back(r.id);
    return result;
}

// Usage is a fraction here while the rule's threshold is in percent, so 0.95 stands for 95 against
// 80.
MetricsFrame busy() {
    MetricsFrame frame;
    frame.cpu.emplace().totalUsage = 0.95;
    return frame;
}

// Answers true for whatever name evaluate asks about, so the target can't be what holds a rule
// back.
const auto anyItem = [](const std::string&) { return true; };

}  // namespace

TEST(SmartRevealStore, LoadingKeepsValidDistinctRulesAndNeverRewrites) {
    SmartRevealRule invalidA = rule(idA);
    // A hold of 301 still reads as JSON but makes the rule invalid. That costs just this rule,
    // unlike the two unreadable ones below.
    invalidA.hold = 301;
    SmartRevealRule secondA = rule(idA, "mbi-other");
    // A rule that can't be read at all discards the whole document: next to it, even the good rule
    // for idA isn't loaded.
    json unknownTrigger = rule(idB);
    unknownTrigger["trigger"] = "gpuLoad";
    json holdAsText = rule(idB);
    holdAsText["hold"] = "0";

    struct Case {
        const char* what;
        std::string stored;
        std::vector<UUID> loaded;
    };
    // In the case where an invalid rule claims no identifier, both rules carry idA. The first is
    // dropped for its hold before duplicates are counted, so the second still gets in.
    const Case cases[] = {
        {"version 1", document(1, {rule(idA), rule(idB)}), {idA, idB}},
        {"another version", document(2, {rule(idA)}), {}},
        {"one rule with an unknown trigger", document(1, {rule(idA), unknownTrigger}), {}},
        {"one rule with a value of another type", document(1, {rule(idA), holdAsText}), {}},
        {"version as text", R"({"version":"1","rules":[]})", {}},
        {"no version", json{{"rules", {json(rule(idA))}}}.dump(), {}},
        {"no rules", R"({"version":1})", {}},
        {"rules not a list", R"({"version":1,"rules":{}})", {}},
        {"not JSON", "version 1", {}},
        {"empty data", "", {}},
        {"duplicate identifiers keep the first", document(1, {rule(idA), secondA, rule(idB)}), {idA, idB}},
        {"an invalid rule claims no identifier", document(1, {invalidA, secondA}), {idA}},
        {"invalid rules dropped", document(1, {rule(idB), invalidA}), {idB}},
    };
    for (const Case& c : cases) {
        FakeDefaults defaults;
        defaults.seed(key, bytes(c.stored));
        // Has to exist before the store, because the message is logged while the store's
        // constructor loads the document.
        vexa::testing::ScopedLogRecording log;
        SmartRevealStore store(&defaults);
        EXPECT_EQ(ids(store), c.loaded) << c.what;
        // Everything but a whole, valid document is told once, and what is kept.
        const bool whole = std::string_view(c.what) == "version 1";
        // Asserted, since the block below reads the first entry.
        ASSERT_EQ(log.entries().size(), whole ? 0u : 1u) << c.what;
        if (!whole) {
            EXPECT_TRUE(log.entries()[0].message.starts_with(
                "The stored Smart Reveal rules (vexa.smartReveal.rules.v1 in the user defaults) cannot be used: "))
                << log.entries()[0].message;
        }
        EXPECT_EQ(defaults.writeCount(), 0) << c.what;
        EXPECT_EQ(storedText(defaults), c.stored) << c.what;
    }

    // The duplicate that was dropped is the second, not the first.
    FakeDefaults defaults;
    // Both rules have the same identifier, so the list of ids in the loop can't tell which one
    // stayed. Comparing whole rules does, through their targets.
    defaults.seed(key, bytes(document(1, {rule(idA), secondA})));
    EXPECT_EQ(SmartRevealStore(&defaults).rules(), std::vector{rule(idA)});
}

TEST(SmartRevealStore, AnUnreadableDocumentStaysUntilTheFirstChangeOverwritesIt) {
    FakeDefaults defaults;
    // Version 2 isn't accepted, so the store starts empty although the text holds a rule for idA.
    const std::string stored = document(2, {rule(idA)});
    defaults.seed(key, bytes(stored));
    SmartRevealStore store(&defaults);
    SmartRevealRule invalid = rule(idA);
    invalid.recovery = 601;
    // None of these calls changes a rule: the saved one is invalid, and the rest find nothing in
    // an empty list. The old document therefore has to stay byte for byte.
    store.save({invalid});
    store.remove(idA);
    store.removeTarget("mbi-cpu");
    store.suppressTarget("mbi-cpu");
    store.interruptTiming();
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_EQ(storedText(defaults), stored);

    // The first valid rule replaces the whole document. The old rule for idA isn't merged in,
    // because it never reached memory.
    store.save({rule(idB)});
    EXPECT_EQ(defaults.writeCount(), 1);
    EXPECT_EQ(json::parse(storedText(defaults)), json::parse(document(1, {rule(idB)})));
}

TEST(SmartRevealStore, DocumentIsCompactAndReadsBack) {
    FakeDefaults defaults;
    SmartRevealStore store(&defaults);
    SmartRevealRule fromPreset = rule(idA, "mbi-disk", SmartRevealTrigger::diskFree);
    fromPreset.threshold = 50;
    fromPreset.presetSlot = SmartRevealPresetSlot{SmartRevealPreset::videoEditing, 1};
    store.save({fromPreset});
    // The exact text fixes field order and the lack of spaces. The notify field is written even
    // though this rule never set it, while the slot appears because it was given.
    EXPECT_EQ(storedText(defaults), R"({"version":1,"rules":[{"id":"00000000-0000-4000-8000-00000000000A",)"
                                    R"("targetID":"mbi-disk","trigger":"diskFree","threshold":50.0,"hold":0,)"
                                    R"("recovery":0,"enabled":true,"notify":false,)"
                                    R"("presetSlot":{"preset":"videoEditing","index":1}}]})");
    // A second store on the same defaults shows that the document alone is enough to restore the
    // rule.
    EXPECT_EQ(SmartRevealStore(&defaults).rules(), std::vector{fromPreset});
}

TEST(SmartRevealStore, WithoutDefaultsNothingIsReadOrWritten) {
    // A null defaults pointer is a supported way to run: rules live in memory and changes are
    // still announced.
    SmartRevealStore store(nullptr);
    int changes = 0;
    store.onChange = [&] { ++changes; };
    store.save({rule(idA)});
    EXPECT_EQ(ids(store), std::vector{idA});
    EXPECT_EQ(changes, 1);
    store.remove(idA);
    EXPECT_TRUE(store.rules().empty());
    EXPECT_EQ(changes, 2);
}

TEST(SmartRevealStore, SaveReplacesInPlaceAppendsAndOnlyAnnouncesChanges) {
    FakeDefaults defaults;
    SmartRevealStore store(&defaults);
    std::vector<std::string> events;
    // Reads the stored document inside the callback, so the event text carries the rule count as
    // already written.
    store.onChange = [&] {
        // Written before the callback, with the new list.
        events.push_back("change " + std::to_string(json::parse(storedText(defaults))["rules"].size()));
    };
    const auto observation = store.observeRules([&] { events.push_back("rules"); });
    store.save({rule(idA), rule(idB)});
    // Two rules saved in one call give one round of events, with rule observers told before
    // onChange.
    EXPECT_EQ(events, (std::vector<std::string>{"rules", "change 2"}));
    store.onActivation = [](const SmartRevealRule&) {};
    // Both rules watch the CPU with no hold, so this single frame creates a state for both and
    // makes idA active.
    store.evaluate(busy(), 100, anyItem);
    ASSERT_TRUE(store.state(idA) && store.state(idA)->active);

    events.clear();
    // Save merges by identifier, so leaving out idB doesn't remove it. An equal rule counts as no
    // change: no event, no write and no reset of its state.
    store.save({rule(idA)});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(defaults.writeCount(), 1);
    EXPECT_TRUE(store.state(idA)) << "an equal rule keeps its state";

    SmartRevealRule edited = rule(idA, "mbi-memory");
    SmartRevealRule invalid = rule(idC);
    invalid.hold = 301;
    // The edited rule keeps its first place, idB stays untouched behind it, and idC is appended.
    // The invalid idC is skipped without blocking the valid one that follows it in the same call.
    store.save({edited, invalid, rule(idC, "mbi-net")});
    EXPECT_EQ(store.rules(), (std::vector{edited, rule(idB), rule(idC, "mbi-net")}));
    EXPECT_FALSE(store.state(idA)) << "an edited rule starts afresh";
    EXPECT_TRUE(store.state(idB));
    EXPECT_EQ(events, (std::vector<std::string>{"rules", "change 3"}));

    events.clear();
    store.save({invalid});
    EXPECT_TRUE(events.empty());
    // Still two writes, since an invalid rule can't replace the stored one with the same
    // identifier.
    EXPECT_EQ(defaults.writeCount(), 2);
}

TEST(SmartRevealStore, RemovingDropsRulesAndStatesAndIgnoresUnknownOnes) {
    FakeDefaults defaults;
    SmartRevealStore store(&defaults);
    // idA and idC share a target, so one removeTarget call has to take out two rules that aren't
    // next to each other.
    store.save({rule(idA, "mbi-cpu"), rule(idB, "mbi-memory"), rule(idC, "mbi-cpu")});
    store.evaluate(busy(), 100, anyItem);
    int changes = 0;
    store.onChange = [&] { ++changes; };
    // The first save has already written, so later counts are taken relative to this value.
    const int writes = defaults.writeCount();

    store.remove(*UUID::parse("00000000-0000-4000-8000-0000000000FF"));
    store.removeTarget("mbi-none");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(defaults.writeCount(), writes);

    store.removeTarget("mbi-cpu");
    EXPECT_EQ(ids(store), std::vector{idB});
    EXPECT_FALSE(store.state(idA));
    EXPECT_FALSE(store.state(idC));
    EXPECT_TRUE(store.state(idB));

    store.remove(idB);
    EXPECT_TRUE(store.rules().empty());
    EXPECT_FALSE(store.state(idB));
    // One change per call, not per rule: removing idA and idC together counts once and removing
    // idB counts once.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(defaults.writeCount(), writes + 2);
    // Removing the last rule writes a document with an empty list; the key isn't deleted.
    EXPECT_EQ(json::parse(storedText(defaults)), json::parse(document(1, {})));
}

TEST(SmartRevealStore, DemandIsTheDomainsOfTheEnabledRules) {
    using T = SmartRevealTrigger;
    const std::pair<T, MetricID> domains[] = {
        {T::memoryPressure, MetricID::memory}, {T::cpuLoad, MetricID::cpu},
        {T::networkRate, MetricID::network},   {T::diskFree, MetricID::disk},
        {T::batteryLevel, MetricID::battery},  {T::onBattery, MetricID::battery},
    };
    for (const auto& [trigger, domain] : domains) {
        // A new store for each trigger, so that the demand can come from that one rule alone.
        SmartRevealStore store(nullptr);
        store.save({rule(idA, "mbi-x", trigger)});
        EXPECT_EQ(store.demand(), MetricIDSet{domain}) << toRaw(trigger);
    }

    SmartRevealStore store(nullptr);
    int told = 0;
    // Counts three changes of demand: to disk, to nothing when that rule is disabled, then to
    // battery. The two battery rules are saved in one call and share a domain, so they add one.
    const auto observation = store.observeDemand([&] { ++told; });
    store.save({rule(idA, "mbi-disk", T::diskFree)});
    EXPECT_EQ(store.demand(), MetricIDSet{MetricID::disk});
    store.save({rule(idA, "mbi-disk", T::diskFree, false)});
    EXPECT_TRUE(store.demand().empty());
    store.save({rule(idB, "mbi-battery", T::batteryLevel), rule(idC, "mbi-battery", T::onBattery)});
    EXPECT_EQ(store.demand(), MetricIDSet{MetricID::battery});
    EXPECT_EQ(told, 3);
    // Replaces the disabled disk rule with a disabled CPU rule. The list changes but the demand
    // stays at battery, so the observer isn't called.
    store.save({rule(idA, "mbi-cpu", T::cpuLoad, false)});
    EXPECT_EQ(told, 3) << "a disabled rule changes no demand";
}

TEST(SmartRevealStore, SuppressionTouchesOnlyEnabledRulesOfTheTarget) {
    SmartRevealStore store(nullptr);
    // One disabled rule on the target, one enabled rule on it, and one enabled rule elsewhere, so
    // both conditions for suppression are tested separately.
    store.save({rule(idA, "mbi-cpu", SmartRevealTrigger::cpuLoad, false), rule(idB, "mbi-cpu"), rule(idC, "mbi-net")});
    store.suppressTarget("mbi-cpu");
    EXPECT_FALSE(store.state(idA));
    // No frame was evaluated, so suppression itself creates the state, with its other fields at
    // their defaults.
    EXPECT_EQ(store.state(idB), SmartRevealState{.suppressed = true});
    EXPECT_FALSE(store.state(idC));
}
