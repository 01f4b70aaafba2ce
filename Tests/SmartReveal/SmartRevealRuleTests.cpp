/*
 * Checks the value type of a Smart Reveal rule: field-by-field equality, its JSON form in both
 * directions, the reason text it gives, and the raw names, titles and metric domains behind it.
 * Most rule tests begin with one preset rule and vary a part of it, so a failure points at that
 * part. Expected text is compared through ordered_json, because there the order of keys is part of
 * the result, while reading also goes through plain json, which sorts its keys. The translator is
 * set through a static call and would outlive a test, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/L10n.h"
#include "Vexa/SmartReveal/SmartRevealRule.h"

using namespace vexa;
using nlohmann::json;

namespace {

// The optional from parse is dereferenced unchecked while globals are initialised, so this literal
// has to stay in the hyphenated form.
const UUID ruleID = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// The values are chosen so that the equality test can move each of them by a small step, such as
// hold 10 to 11 or slot index 0 to 1. The literal JSON texts below repeat them and have to change
// together with them.
SmartRevealRule presetRule() {
    return SmartRevealRule{.id = ruleID,
                           .targetID = "mbi-cpu",
                           .trigger = SmartRevealTrigger::cpuLoad,
                           .threshold = 80,
                           .hold = 10,
                           .recovery = 30,
                           .enabled = true,
                           .notify = false,
                           .presetSlot = SmartRevealPresetSlot{SmartRevealPreset::development, 0}};
}

// Keeps the preset's other fields, and passes the threshold on without a check, which is how a NaN
// or an infinity gets into a rule further down.
SmartRevealRule rule(SmartRevealTrigger trigger, double threshold) {
    SmartRevealRule r = presetRule();
    r.trigger = trigger;
    r.threshold = threshold;
    return r;
}

}  // namespace

TEST(SmartRevealRule, EqualOnlyWhenEveryFieldIsEqual) {
    EXPECT_EQ(presetRule(), presetRule());
    // A map keeps one entry per label, so two changes under the same label would leave one of them
    // untested. A field added to the rule needs its own entry here.
    const std::map<std::string, std::function<void(SmartRevealRule&)>> changes = {
        {"id", [](SmartRevealRule& r) { r.id = UUID::random(); }},
        {"targetID", [](SmartRevealRule& r) { r.targetID = "mbi-mem"; }},
        {"trigger", [](SmartRevealRule& r) { r.trigger = SmartRevealTrigger::batteryLevel; }},
        {"threshold", [](SmartRevealRule& r) { r.threshold = 80.5; }},
        {"hold", [](SmartRevealRule& r) { r.hold = 11; }},
        {"recovery", [](SmartRevealRule& r) { r.recovery = 31; }},
        {"enabled", [](SmartRevealRule& r) { r.enabled = false; }},
        {"notify", [](SmartRevealRule& r) { r.notify = true; }},
        {"slot preset", [](SmartRevealRule& r) { r.presetSlot->preset = SmartRevealPreset::minimalMenuBar; }},
        {"slot index", [](SmartRevealRule& r) { r.presetSlot->index = 1; }},
        {"slot absent", [](SmartRevealRule& r) { r.presetSlot.reset(); }},
    };
    for (const auto& [field, change] : changes) {
        SmartRevealRule changed = presetRule();
        change(changed);
        // Compared in both orders, since a comparison that looked at the slot of just one side
        // could pass in one direction and fail in the other.
        EXPECT_NE(changed, presetRule()) << field;
        EXPECT_NE(presetRule(), changed) << field;
    }
    // Two absent slots have to count as equal, which is the case the changes above can't show.
    SmartRevealRule a = presetRule(), b = presetRule();
    a.presetSlot.reset();
    b.presetSlot.reset();
    EXPECT_EQ(a, b);
}

TEST(SmartRevealRule, JSONFormKeysByFieldNameAndLeavesAMissingSlotOut) {
    nlohmann::ordered_json written = presetRule();
    // The threshold is a double and is written as 80.0 even when whole, while hold and recovery
    // are integers and carry no fraction.
    EXPECT_EQ(written.dump(),
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","targetID":"mbi-cpu","trigger":"cpuLoad",)"
              R"("threshold":80.0,"hold":10,"recovery":30,"enabled":true,"notify":false,)"
              R"("presetSlot":{"preset":"development","index":0}})");
    // Passing through text and plain json loses the written key order, so this also shows that
    // reading doesn't depend on it.
    EXPECT_EQ(json::parse(written.dump()).get<SmartRevealRule>(), presetRule());

    // A rule without a slot leaves the key out altogether rather than writing null.
    SmartRevealRule byHand = presetRule();
    byHand.presetSlot.reset();
    const nlohmann::ordered_json plain = byHand;
    EXPECT_FALSE(plain.contains("presetSlot"));
    EXPECT_EQ(plain.get<SmartRevealRule>(), byHand);

    nlohmann::ordered_json withNull = plain;
    // On reading, null means the same as a missing key, but just for the slot: a null recovery
    // fails below. Unknown keys are skipped, and a lower-case id gives the same identifier.
    withNull["presetSlot"] = nullptr;
    withNull["colour"] = "ignored";
    withNull["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    EXPECT_EQ(withNull.get<SmartRevealRule>(), byHand);
}

TEST(SmartRevealRule, WholeNumbersWrittenAsFloatsReadAsIntegers) {
    // The reverse holds too: the threshold is written here as the integer 80 and read as a double.
    // A float is taken for an integer field because it is whole, so 10.0 reads as 10, whereas 1.5
    // is refused in the next test.
    const auto read = json::parse(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","targetID":"mbi-cpu",)"
                                  R"("trigger":"cpuLoad","threshold":80,"hold":10.0,"recovery":30.0,)"
                                  R"("enabled":true,"notify":false,"presetSlot":{"preset":"development","index":0.0}})")
                          .get<SmartRevealRule>();
    EXPECT_EQ(read, presetRule());
}

TEST(SmartRevealRule, ReadingFailsForAnythingButTheForm) {
    // The detour through text turns the ordered form into plain json, the type that the changes
    // below take.
    const json base = json::parse(nlohmann::ordered_json(presetRule()).dump());
    // Most entries are near misses. 1e19 is a whole number, yet above the largest signed 64-bit
    // value of about 9.22e18, so being whole isn't enough for hold.
    const std::vector<std::pair<const char*, std::function<void(json&)>>> cases = {
        {"missing id", [](json& j) { j.erase("id"); }},
        {"id not a UUID", [](json& j) { j["id"] = "E621E1F8C36C495A93FC0C247A3E6E5F"; }},
        {"missing enabled", [](json& j) { j.erase("enabled"); }},
        {"unknown trigger", [](json& j) { j["trigger"] = "CPULoad"; }},
        {"threshold as text", [](json& j) { j["threshold"] = "80"; }},
        {"hold with a fraction", [](json& j) { j["hold"] = 1.5; }},
        {"hold beyond 64 bits", [](json& j) { j["hold"] = 1e19; }},
        {"recovery null", [](json& j) { j["recovery"] = nullptr; }},
        {"notify as a number", [](json& j) { j["notify"] = 0; }},
        {"unknown preset", [](json& j) { j["presetSlot"]["preset"] = "Development"; }},
        {"slot without index", [](json& j) { j["presetSlot"].erase("index"); }},
        {"slot as text", [](json& j) { j["presetSlot"] = "development"; }},
        {"not an object", [](json& j) { j = json::array(); }},
    };
    for (const auto& [what, change] : cases) {
        // A fresh copy for each case, so that a throw can't come from the change made by an
        // earlier one.
        json changed = base;
        change(changed);
        // Accepts whatever exception type is thrown: the test fixes that reading fails, not how.
        EXPECT_ANY_THROW(changed.get<SmartRevealRule>()) << what;
    }
}

TEST(SmartRevealRule, ANonFiniteThresholdHasNoJSONForm) {
    for (double threshold : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // JSON has no NaN or infinity, and nlohmann would write null for them. The throw happens
        // on conversion, before such a value could be lost in the text.
        EXPECT_THROW(nlohmann::ordered_json(rule(SmartRevealTrigger::cpuLoad, threshold)), std::invalid_argument);
    }
}

TEST(SmartRevealRule, ReasonForEveryTrigger) {
    struct Case {
        SmartRevealTrigger trigger;
        double threshold;
        const char* reason;
    };
    // Memory pressure names its level, and 1.5 is still Warning because it lies below 2. The other
    // triggers name their title and don't mention the threshold.
    const Case cases[] = {
        {SmartRevealTrigger::memoryPressure, 1, "Memory pressure reached Warning."},
        {SmartRevealTrigger::memoryPressure, 2, "Memory pressure reached Critical."},
        {SmartRevealTrigger::memoryPressure, 1.5, "Memory pressure reached Warning."},
        {SmartRevealTrigger::cpuLoad, 80, "Matched the CPU Usage rule."},
        {SmartRevealTrigger::networkRate, 2, "Matched the Network Throughput rule."},
        {SmartRevealTrigger::diskFree, 2, "Matched the Free Disk Space rule."},
        {SmartRevealTrigger::batteryLevel, 2, "Matched the Battery Level rule."},
        {SmartRevealTrigger::onBattery, 1, "Matched the On Battery rule."},
    };
    for (const Case& c : cases) EXPECT_EQ(rule(c.trigger, c.threshold).reason(), c.reason);
}

TEST(SmartRevealRule, ReasonIsLocalizedAsOneFormatWithTheLocalizedTitle) {
    // The translator gets the whole sentence with its %@ still in place, so a language can move
    // the title around. The title is looked up as a key of its own and then put in: "CPU Usage"
    // becomes "CPU-Auslastung" inside the German sentence.
    L10n::setTranslator([](const std::string& key) -> std::string {
        if (key == "Matched the %@ rule.") return "Regel »%@« ausgelöst.";
        if (key == "CPU Usage") return "CPU-Auslastung";
        if (key == "Memory pressure reached Critical.") return "Speicherdruck kritisch.";
        return key;
    });
    EXPECT_EQ(rule(SmartRevealTrigger::cpuLoad, 80).reason(), "Regel »CPU-Auslastung« ausgelöst.");
    EXPECT_EQ(rule(SmartRevealTrigger::memoryPressure, 2).reason(), "Speicherdruck kritisch.");
    // Without this, later tests in the same process that expect the English texts would get the
    // German ones.
    L10n::setTranslator(nullptr);
}

TEST(SmartRevealTrigger, Vocabulary) {
    struct Case {
        SmartRevealTrigger trigger;
        const char* raw;
        const char* title;
        MetricID metric;
    };
    // Listed in the order of allSmartRevealTriggers, because the loop compares the two by
    // position.
    const Case cases[] = {
        {SmartRevealTrigger::memoryPressure, "memoryPressure", "Memory Pressure", MetricID::memory},
        {SmartRevealTrigger::cpuLoad, "cpuLoad", "CPU Usage", MetricID::cpu},
        {SmartRevealTrigger::networkRate, "networkRate", "Network Throughput", MetricID::network},
        {SmartRevealTrigger::diskFree, "diskFree", "Free Disk Space", MetricID::disk},
        {SmartRevealTrigger::batteryLevel, "batteryLevel", "Battery Level", MetricID::battery},
        {SmartRevealTrigger::onBattery, "onBattery", "On Battery", MetricID::battery},
    };
    // An assertion rather than an expectation, since the loop would index past the shorter list if
    // the sizes differed.
    ASSERT_EQ(std::size(cases), allSmartRevealTriggers.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allSmartRevealTriggers[i], c.trigger);
        EXPECT_EQ(toRaw(c.trigger), c.raw);
        EXPECT_EQ(smartRevealTriggerFromRaw(c.raw), c.trigger);
        EXPECT_EQ(title(c.trigger), c.title);
        EXPECT_EQ(metricID(c.trigger), c.metric);
    }
    // Raw names match by exact case, and an unknown or empty one gives no value instead of a
    // default trigger.
    EXPECT_EQ(smartRevealTriggerFromRaw("CPULoad"), std::nullopt);
    EXPECT_EQ(smartRevealTriggerFromRaw(""), std::nullopt);
}

TEST(SmartRevealPreset, VocabularyAndSlotForm) {
    const std::pair<SmartRevealPreset, const char*> raws[] = {
        {SmartRevealPreset::development, "development"},
        {SmartRevealPreset::videoEditing, "videoEditing"},
        {SmartRevealPreset::batteryLife, "batteryLife"},
        {SmartRevealPreset::minimalMenuBar, "minimalMenuBar"},
    };
    for (const auto& [preset, raw] : raws) EXPECT_EQ(smartRevealPresetFromRaw(raw), preset);
    EXPECT_EQ(smartRevealPresetFromRaw("Development"), std::nullopt);
    EXPECT_EQ(title(SmartRevealPreset::videoEditing), "Video Editing");
    EXPECT_EQ(title(SmartRevealPreset::minimalMenuBar), "Minimal Menu Bar");

    const SmartRevealPresetSlot slot{SmartRevealPreset::videoEditing, 1};
    EXPECT_EQ(nlohmann::ordered_json(slot).dump(), R"({"preset":"videoEditing","index":1})");
    EXPECT_EQ(json::parse(R"({"index":1,"preset":"videoEditing"})").get<SmartRevealPresetSlot>(), slot);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_NE(slot, (SmartRevealPresetSlot{SmartRevealPreset::videoEditing, 0}));
}
