/*
 * Checks how a Linux power-supply folder is turned into power source descriptions and battery
 * entries, two property lists read from the same attribute files. Most tests point the reader at a
 * root folder, either a stored fixture or a temporary tree written on the spot, and compare the
 * maps it returns with figures that can be worked out by hand. The last one reads the running
 * machine and so checks only what holds on any hardware. A missing list, an empty list and a
 * missing key are three different results, and the tests keep them apart.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/LinuxPowerSources.h"

namespace vexa {
namespace {

// Returns a copy of the map at `index`, or an empty map when the list, the element or its map is
// missing. A comparison with expected values then fails normally instead of dereferencing nothing,
// but an empty result alone does not tell which of these was the case.
PropertyMap onlyMap(const std::optional<std::vector<std::optional<PropertyValue>>>& list, std::size_t index = 0) {
    if (!list || list->size() <= index || !(*list)[index] || !(*list)[index]->map()) return {};
    return *(*list)[index]->map();
}

TEST(LinuxPowerSources, OneBatteryUnderThePowerSourceKeys) {
    LinuxPowerSources sources((testing::fixturesRoot() / "battery-one").string());
    auto descriptions = sources.sourceDescriptions();
    ASSERT_TRUE(descriptions);
    ASSERT_EQ(descriptions->size(), 1u);
    PropertyMap expected = {
        {"Type", "InternalBattery"}, {"Is Present", true},   {"Current Capacity", 57},
        {"Max Capacity", 100},       {"Is Charging", false}, {"Power Source State", "Battery Power"},
        {"Time to Full Charge", -1}, {"Time to Empty", 180},
    };
    // Comparing whole maps also catches a key too many. The figures agree with each other: 57 % of
    // 50000 is 28500, and 833 mA at 11.4 V is about 9500 mW, which lasts 3 hours, or 180 minutes.
    // The time that does not apply while discharging is -1.
    EXPECT_EQ(onlyMap(descriptions), expected);

    auto entries = sources.batteryEntries();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    // No current_now: the current comes from power over voltage, negative while discharging.
    PropertyMap entry = {
        {"Voltage", 11400},        {"InstantAmperage", -833},        {"CycleCount", 213},
        {"DesignCapacity", 57000}, {"NominalChargeCapacity", 50000},
    };
    EXPECT_EQ(onlyMap(entries), entry);
}

TEST(LinuxPowerSources, TwoBatteriesAndAPeripheralDescriptionAndEntryFromTheSameSupply) {
    LinuxPowerSources sources((testing::fixturesRoot() / "battery-two").string());
    auto descriptions = sources.sourceDescriptions();
    ASSERT_TRUE(descriptions);
    ASSERT_EQ(descriptions->size(), 2u);  // the mouse's battery (scope Device) is not a power source
    PropertyMap first = onlyMap(descriptions, 0);
    EXPECT_EQ(first["Current Capacity"], PropertyValue(2000));  // charge counters, mAh
    EXPECT_EQ(first["Max Capacity"], PropertyValue(4000));
    EXPECT_EQ(first["Is Charging"], PropertyValue(true));
    EXPECT_EQ(first["Power Source State"], PropertyValue("AC Power"));
    // 2000 mAh are missing, and at the 1500 mA expected below that takes 1.33 hours, or 80
    // minutes.
    EXPECT_EQ(first["Time to Full Charge"], PropertyValue(80));
    EXPECT_EQ(first["Time to Empty"], PropertyValue(-1));
    EXPECT_EQ(onlyMap(descriptions, 1)["Current Capacity"], PropertyValue(90));

    auto entries = sources.batteryEntries();
    ASSERT_TRUE(entries);
    // Two power sources are described, yet only one battery entry is expected, and its current is
    // the one that fits the first description's charging time.
    ASSERT_EQ(entries->size(), 1u);
    PropertyMap entry = onlyMap(entries);
    EXPECT_EQ(entry["CycleCount"], PropertyValue(12));
    EXPECT_EQ(entry["InstantAmperage"], PropertyValue(1500));
    EXPECT_EQ(entry["Voltage"], PropertyValue(12000));
    EXPECT_EQ(entry["DesignCapacity"], PropertyValue(5000));
}

TEST(LinuxPowerSources, MissingFolderEmptyFolderAndUnreadableAttributes) {
    testing::TempDir root;
    // Created before the folder exists and kept throughout, so each call has to look at the disk
    // again. No folder gives no list, while an empty folder gives a list of size 0.
    LinuxPowerSources sources(root.path().string());
    EXPECT_FALSE(sources.sourceDescriptions());
    EXPECT_FALSE(sources.batteryEntries());

    auto folder = root.path() / "sys/class/power_supply";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(sources.sourceDescriptions()->size(), 0u);
    EXPECT_EQ(sources.batteryEntries()->size(), 0u);

    // A battery that tells nothing but its type still is one; the unknown values are left out.
    std::filesystem::create_directories(folder / "BAT0");
    { std::ofstream(folder / "BAT0/type") << "Battery\n"; }
    { std::ofstream(folder / "BAT0/capacity") << "garbage\n"; }
    PropertyMap description = onlyMap(sources.sourceDescriptions());
    EXPECT_EQ(description["Type"], PropertyValue("InternalBattery"));
    EXPECT_EQ(description.count("Current Capacity"), 0u);
    EXPECT_EQ(description.count("Is Present"), 0u);
    EXPECT_EQ(onlyMap(sources.batteryEntries()), PropertyMap{});
}

// Values no battery reports, but a 64-bit field can hold: the arithmetic saturates, never overflows
// (the sanitized build stops on an overflow).
TEST(LinuxPowerSources, AbsurdValuesSaturate) {
    const std::string most = "9223372036854775807", least = "-9223372036854775808";
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
    };
    // Each case aims at a different step: the most negative value has no positive counterpart, a
    // huge charge over a current of 1 overflows when scaled to minutes, full minus now exceeds 64
    // bits, and a division by 1 leaves no room for unit scaling.
    const std::vector<Case> cases = {
        {"most negative current, energy family",
         {{"status", "Discharging"},
          {"energy_now", most},
          {"energy_full", most},
          {"current_now", least},
          {"voltage_now", most}}},
        {"time from a huge charge",
         {{"status", "Discharging"}, {"charge_now", most}, {"charge_full", most}, {"current_now", "1"}}},
        {"missing charge below the most negative",
         {{"status", "Charging"}, {"energy_now", least}, {"energy_full", most}, {"power_now", "1"}}},
        {"power over a tiny voltage",
         {{"status", "Charging"}, {"power_now", least}, {"voltage_now", "1"}, {"current_avg", least}}},
    };
    for (const Case& c : cases) {
        // A fresh root for each case keeps attribute files of one case from being read in the
        // next.
        testing::TempDir root;
        auto folder = root.path() / "sys/class/power_supply/BAT0";
        std::filesystem::create_directories(folder);
        { std::ofstream(folder / "type") << "Battery\n"; }
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the reader opens it.
        for (const auto& [name, value] : c.files) std::ofstream(folder / name) << value << "\n";
        LinuxPowerSources sources(root.path().string());
        PropertyMap description = onlyMap(sources.sourceDescriptions());
        PropertyMap entry = onlyMap(sources.batteryEntries());
        EXPECT_EQ(description["Type"], PropertyValue("InternalBattery")) << c.what;
        // -1 is the lowest valid time, meaning none is known, so a wrapped result would show up as
        // something below it.
        for (const char* key : {"Time to Empty", "Time to Full Charge"}) {
            ASSERT_TRUE(description[key].integerValue()) << c.what << ": " << key;
            EXPECT_GE(*description[key].integerValue(), -1) << c.what << ": " << key;
        }
        // Only the last case has this file. The sign follows the status, so a negative reading
        // while charging comes out positive: 9223372036854775808 divided by 1000 is
        // 9223372036854775. The instant current, derived from power over voltage, hits the upper
        // limit.
        if (c.files.count("current_avg")) {
            EXPECT_EQ(entry["Amperage"], PropertyValue(std::int64_t{9223372036854775})) << c.what;
            EXPECT_EQ(entry["InstantAmperage"], PropertyValue(std::numeric_limits<std::int64_t>::max())) << c.what;
        }
    }
}

TEST(LinuxPowerSources, LiveMachine) {
    LinuxPowerSources sources;
    auto descriptions = sources.sourceDescriptions();
    // Without the class folder there is nothing to check, but a machine that has the folder and no
    // battery passes with an empty loop.
    if (!descriptions) GTEST_SKIP() << "no power-supply class here";
    for (const auto& description : *descriptions) {
        ASSERT_TRUE(description && description->map());
        const PropertyValue* current = findProperty(*description->map(), "Current Capacity");
        if (current) {
            EXPECT_GE(*current->doubleValue(), 0);
        }
    }
}

}  // namespace
}  // namespace vexa
