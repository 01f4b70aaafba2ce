/*
 * Fixes the contents of the presets and checks that their entries can be turned into rules. The
 * first test compares the lists with a written-out table, and the second builds a rule from each
 * entry and sends its slot through JSON.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Vexa/SmartReveal/SmartRevealRule.h"

using namespace vexa;

TEST(SmartRevealPreset, EntriesInTheirFixedOrder) {
    using P = MetricPart;
    using T = SmartRevealTrigger;
    // Order counts here, because a rule's preset slot refers to an entry by its index. Reordering
    // a list would make an existing slot point at a different entry.
    const std::pair<SmartRevealPreset, std::vector<SmartRevealPresetEntry>> tables[] = {
        {SmartRevealPreset::development,
         {{P::cpuTotal, T::cpuLoad, 80, 10, 30}, {P::memoryUsed, T::memoryPressure, 1, 0, 30}}},
        {SmartRevealPreset::videoEditing,
         {{P::memoryUsed, T::memoryPressure, 1, 5, 30}, {P::diskFree, T::diskFree, 50, 10, 60}}},
        {SmartRevealPreset::batteryLife, {{P::batteryPercent, T::batteryLevel, 20, 5, 60}}},
        {SmartRevealPreset::minimalMenuBar, {{P::cpuTotal, T::cpuLoad, 90, 15, 15}}},
    };
    for (const auto& [preset, expected] : tables) {
        const auto actual = entries(preset);
        EXPECT_EQ(std::vector(actual.begin(), actual.end()), expected) << toRaw(preset);
    }
}

TEST(SmartRevealPreset, EveryEntryMakesAValidRuleThatCarriesItsSlot) {
    for (SmartRevealPreset preset : allSmartRevealPresets) {
        const auto list = entries(preset);
        for (std::size_t index = 0; index < list.size(); ++index) {
            const auto& entry = list[index];
            const SmartRevealRule rule{.id = UUID::random(),
                                       .targetID = "mbi-preset-target",
                                       .trigger = entry.trigger,
                                       .threshold = entry.threshold,
                                       .hold = entry.hold,
                                       .recovery = entry.recovery,
                                       .enabled = true,
                                       .presetSlot = SmartRevealPresetSlot{preset, static_cast<std::int64_t>(index)}};
            // Ties the preset values to the limits in isValid, so narrowing a range there fails
            // here if a preset falls outside it.
            EXPECT_TRUE(rule.isValid()) << toRaw(preset) << " " << index;
            // at() throws when the key is absent, so a slot that isn't written fails the test too.
            EXPECT_EQ(nlohmann::ordered_json(rule).at("presetSlot").get<SmartRevealPresetSlot>(), rule.presetSlot);
        }
    }
}
