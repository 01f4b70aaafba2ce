/*
 * Feeds BatterySampler invented power source descriptions and registry entries and compares the
 * snapshots it returns, ending with runs on folders laid out like a Linux system. BatteryFixture
 * owns the sampler and keeps a pointer to the fake sources inside it, so a test changes the input,
 * calls sample() and looks at the result. Descriptions supply presence, charge and time remaining,
 * while the registry entry supplies power, health and cycle count. The sampler keeps a registry
 * entry, and the answer that there is no battery, for ten seconds of fake uptime, so the clock
 * decides when changed input becomes visible.
 */
#include <gtest/gtest.h>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakePowerSources.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/MetricsEngine/Samplers/BatterySampler.h"
#include "Vexa/Platform/Linux/LinuxPowerSources.h"

namespace vexa {
namespace {

using testing::FakeClock;
using testing::FakePowerSources;

// The sampler sees later changes to the clock, so it works on this very object. Members are
// destroyed in reverse order, which is why the clock is declared before the sampler and outlives
// it.
struct BatteryFixture : ::testing::Test {
    FakeClock clock;
    FakePowerSources* sources = nullptr;
    std::unique_ptr<BatterySampler> sampler;

    BatteryFixture() {
        auto owned = std::make_unique<FakePowerSources>();
        // The pointer is taken before the move, which leaves the unique_ptr null. It stays usable
        // as long as the sampler that now owns the sources.
        sources = owned.get();
        sampler = std::make_unique<BatterySampler>(std::move(owned), clock);
    }

    // For tests that expect a snapshot. A missing one is recorded as a failure and replaced by a
    // default snapshot, so the test carries on without reading an empty optional.
    BatterySnapshot sample() {
        auto snapshot = sampler->sample();
        EXPECT_TRUE(snapshot.has_value());
        return snapshot.value_or(BatterySnapshot{});
    }
};

TEST_F(BatteryFixture, NoPowerSourceInformationGivesNoSnapshot) {
    // No list at all differs from a list without a battery: the first gives no snapshot, the
    // second a snapshot whose present is false.
    sources->descriptions = std::nullopt;
    EXPECT_EQ(sampler->metricID(), MetricID::battery);
    EXPECT_FALSE(sampler->sample().has_value());
}

TEST_F(BatteryFixture, SourcesWithoutAnInternalBatteryGiveTheNoBatterySnapshot) {
    std::vector<std::vector<std::optional<PropertyValue>>> lists = {
        {},
        {std::nullopt, PropertyValue("InternalBattery"), PropertyValue(PropertyMap{})},
        {PropertyValue(PropertyMap{{"Type", "UPS"}, {"Current Capacity", 80}}),
         PropertyValue(PropertyMap{{"Type", 1}, {"Current Capacity", 80}})},
    };
    for (const auto& list : lists) {
        sources->descriptions = list;
        BatterySnapshot snapshot = sample();
        EXPECT_FALSE(snapshot.present);
        EXPECT_FALSE(snapshot.isPluggedIn);
        EXPECT_FALSE(snapshot.percent.has_value());
        EXPECT_TRUE(snapshot.rawSourceFields.empty());
        // The snapshot carries the current time even though it has no battery to report.
        EXPECT_EQ(snapshot.timestamp, clock.now());
    }
    // The registry entry is looked up only once an internal battery has been found, so the fake
    // counts no reads here.
    EXPECT_EQ(sources->entryReads, 0);
}

TEST_F(BatteryFixture, TheFirstInternalBatteryIsUsed) {
    sources->descriptions = std::vector<std::optional<PropertyValue>>{
        PropertyValue(PropertyMap{{"Type", "UPS"}, {"Current Capacity", 10}, {"Max Capacity", 100}}),
        PropertyValue(PropertyMap{{"Type", "InternalBattery"}, {"Current Capacity", 60}, {"Max Capacity", 100}}),
        PropertyValue(PropertyMap{{"Type", "InternalBattery"}, {"Current Capacity", 20}, {"Max Capacity", 100}}),
    };
    // The UPS ahead of it is passed over and the second battery is ignored: 60 of 100, neither 10
    // nor 20.
    EXPECT_EQ(sample().percent, 60);
}

TEST_F(BatteryFixture, PercentFromCurrentAndMaxCapacity) {
    struct Case {
        std::optional<PropertyValue> current, maximum;
        std::optional<double> percent;
    };
    // The percentage is current / maximum * 100, so 45 of 90 gives 50, whether the number is an
    // integer or a double. Results are held within 0 to 100: 120 of 100 becomes 100 and -5 becomes
    // 0. A maximum that is zero, absent or text gives no percentage.
    std::vector<Case> cases = {
        {PropertyValue(45), PropertyValue(90), 50.0},           {PropertyValue(45.0), PropertyValue(90), 50.0},
        {PropertyValue(45), PropertyValue(0), std::nullopt},    {PropertyValue(45), std::nullopt, std::nullopt},
        {PropertyValue(45), PropertyValue("90"), std::nullopt}, {PropertyValue(120), PropertyValue(100), 100.0},
        {PropertyValue(-5), PropertyValue(100), 0.0},
    };
    for (const Case& c : cases) {
        PropertyMap desc;
        if (c.current) desc["Current Capacity"] = *c.current;
        if (c.maximum) desc["Max Capacity"] = *c.maximum;
        sources->setBattery(desc);
        EXPECT_EQ(sample().percent, c.percent) << desc["Current Capacity"].description();
    }
}

TEST_F(BatteryFixture, PresenceChargingAndPowerSourceState) {
    // A battery whose description says nothing counts as present, not charging and not plugged in.
    sources->setBattery({});
    BatterySnapshot snapshot = sample();
    EXPECT_TRUE(snapshot.present);  // "Is Present" missing
    EXPECT_FALSE(snapshot.isCharging);
    EXPECT_FALSE(snapshot.isPluggedIn);

    sources->setBattery({{"Is Present", false}, {"Is Charging", true}, {"Power Source State", "AC Power"}});
    snapshot = sample();
    EXPECT_FALSE(snapshot.present);
    EXPECT_TRUE(snapshot.isCharging);
    EXPECT_TRUE(snapshot.isPluggedIn);

    // Values of the wrong type count as missing.
    sources->setBattery({{"Is Present", 0}, {"Is Charging", 1}, {"Power Source State", "Battery Power"}});
    snapshot = sample();
    EXPECT_TRUE(snapshot.present);
    EXPECT_FALSE(snapshot.isCharging);
    EXPECT_FALSE(snapshot.isPluggedIn);
}

TEST_F(BatteryFixture, TimeRemainingFollowsTheChargingStateAndRejectsOutOfRangeValues) {
    // While charging, the time to full is reported and the 200 minutes to empty are ignored. The
    // loop below turns charging off and leaves 35 in place, so a mix-up of the two keys would
    // show.
    sources->setBattery({{"Is Charging", true}, {"Time to Full Charge", 35}, {"Time to Empty", 200}});
    EXPECT_EQ(sample().timeRemainingMinutes, 35);

    struct Case {
        PropertyValue toEmpty;
        std::optional<std::int64_t> minutes;
    };
    // Values from 0 to 65534 are kept, with both ends tested; -1 and 65535 lie just outside and
    // give nothing. Text is not parsed, and a fraction is cut off rather than rounded, so 95.9
    // becomes 95.
    for (const Case& c : std::vector<Case>{
             {-1, std::nullopt}, {65535, std::nullopt}, {0, 0}, {65534, 65534}, {"12", std::nullopt}, {95.9, 95}}) {
        sources->setBattery({{"Is Charging", false}, {"Time to Full Charge", 35}, {"Time to Empty", c.toEmpty}});
        EXPECT_EQ(sample().timeRemainingMinutes, c.minutes) << c.toEmpty.description();
    }
}

TEST_F(BatteryFixture, PowerKeepsTheSignOfTheCurrent) {
    struct Case {
        PropertyMap entry;
        std::optional<double> watts;
    };
    // Watts are current times voltage divided by 1,000,000, as for milliamperes and millivolts:
    // -1500 * 12000 gives -18. "InstantAmperage" goes before "Amperage", so the second case uses
    // 1500 and not -700. A zero voltage counts as unknown instead of giving 0 W. "BatteryData" is
    // consulted only for a key that the entry itself lacks.
    std::vector<Case> cases = {
        {{{"InstantAmperage", -1500}, {"Voltage", 12000}}, -18.0},
        {{{"InstantAmperage", 1500}, {"Amperage", -700}, {"Voltage", 12000}}, 18.0},
        {{{"Amperage", -700}, {"Voltage", 10000}}, -7.0},
        {{{"InstantAmperage", -1500}, {"Voltage", 0}}, std::nullopt},
        {{{"InstantAmperage", -1500}}, std::nullopt},
        // A text in the entry itself hides the number below it, and the next key is tried.
        {{{"InstantAmperage", "busy"}, {"Amperage", -700}, {"Voltage", 10000}}, -7.0},
        {{{"InstantAmperage", -1500}, {"Voltage", "12000"}, {"BatteryData", PropertyMap{{"Voltage", 12000}}}},
         std::nullopt},
        {{{"InstantAmperage", -1500}, {"BatteryData", PropertyMap{{"Voltage", 12000}}}}, -18.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto owned = std::make_unique<FakePowerSources>();
        owned->setBattery({}, cases[i].entry);
        // A new sampler per case is needed because the clock stands still here, and one sampler
        // would go on using the registry entry of the first case.
        BatterySampler fresh(std::move(owned), clock);
        EXPECT_EQ(fresh.sample()->powerWatts, cases[i].watts) << "case " << i;
    }
}

TEST_F(BatteryFixture, HealthCyclesAndTheBatteryDataFallback) {
    struct Case {
        PropertyMap entry;
        std::optional<double> health;
    };
    // Health is the full charge capacity divided by the design capacity. "AppleRawMaxCapacity" is
    // preferred, so the first case is 4500 / 5000 = 0.9 and not 4000 / 5000 = 0.8. The result is
    // not capped: 5500 / 5000 stays 1.1. A design capacity of zero or none gives no health, and a
    // "BatteryData" that is no map is ignored.
    std::vector<Case> cases = {
        {{{"AppleRawMaxCapacity", 4500}, {"NominalChargeCapacity", 4000}, {"DesignCapacity", 5000}}, 0.9},
        {{{"NominalChargeCapacity", 4000}, {"DesignCapacity", 5000}}, 0.8},
        {{{"BatteryData", PropertyMap{{"NominalChargeCapacity", 5500}, {"DesignCapacity", 5000}}}}, 1.1},
        {{{"NominalChargeCapacity", 4000}, {"DesignCapacity", 0}}, std::nullopt},
        {{{"NominalChargeCapacity", 4000}}, std::nullopt},
        {{{"BatteryData", "not a map"}, {"DesignCapacity", 5000}}, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto owned = std::make_unique<FakePowerSources>();
        owned->setBattery({}, cases[i].entry);
        BatterySampler fresh(std::move(owned), clock);
        auto health = fresh.sample()->health;
        // Stops the test on a mismatch, so that the comparison below does not dereference an empty
        // expected value.
        ASSERT_EQ(health.has_value(), cases[i].health.has_value()) << "case " << i;
        if (health) {
            EXPECT_DOUBLE_EQ(*health, *cases[i].health) << "case " << i;
        }
    }

    // The fixture's own sampler has not sampled yet in this test, so it holds no older entry that
    // could hide this one.
    sources->setBattery({}, {{"BatteryData", PropertyMap{{"CycleCount", 321}}}});
    EXPECT_EQ(sample().cycleCount, 321);
}

TEST_F(BatteryFixture, TheRegistryEntryIsReadAtMostEveryTenSeconds) {
    sources->setBattery({}, {{"CycleCount", 1}});
    EXPECT_EQ(sample().cycleCount, 1);
    // The entry changes right after the first read, so the cycle count tells whether a sample used
    // the kept entry (1) or read again (2).
    sources->entries = std::vector<std::optional<PropertyValue>>{PropertyValue(PropertyMap{{"CycleCount", 2}})};

    clock.advance(5);
    EXPECT_EQ(sample().cycleCount, 1);
    // 5 + 4.999 puts this sample at 9.999 s, just inside the ten seconds, so three samples have
    // cost one read.
    clock.advance(4.999);
    EXPECT_EQ(sample().cycleCount, 1);
    EXPECT_EQ(sources->entryReads, 1);

    // Setting the uptime outright avoids the rounding error of added steps, which could land just
    // below the limit. At exactly 10 s the entry is due again.
    clock.setUptime(1010.0);  // exactly 10 s after the first read
    EXPECT_EQ(sample().cycleCount, 2);
    EXPECT_EQ(sources->entryReads, 2);
}

// Without a battery the sources are looked at every 10 seconds of uptime, and the ticks between
// answer as the last look did; a battery found is read at every tick again.
TEST_F(BatteryFixture, WithoutABatteryTheSourcesAreLookedAtEveryTenSeconds) {
    // Both kinds of "no battery" are throttled alike: sources that answer without a battery, and
    // sources that give no information. The local clock and sources hide the fixture's, so each
    // round starts afresh.
    for (const bool readable : {true, false}) {
        FakeClock clock;
        auto owned = std::make_unique<FakePowerSources>();
        FakePowerSources& sources = *owned;
        BatterySampler sampler(std::move(owned), clock);
        if (!readable) sources.descriptions = std::nullopt;
        const auto look = [&] {
            const auto snapshot = sampler.sample();
            EXPECT_EQ(snapshot.has_value(), readable);
            if (snapshot) {
                EXPECT_FALSE(snapshot->present);
                // Only the look at the sources is skipped between reads; the snapshot still gets
                // the time of its own tick.
                EXPECT_EQ(snapshot->timestamp, clock.now());
            }
        };
        look();
        // Ticks at 1 to 9 s after the first look, which leave the read count at one.
        for (int tick = 1; tick < 10; ++tick) {
            clock.advance(1);
            look();
        }
        EXPECT_EQ(sources.descriptionReads, 1) << readable;
        clock.advance(1);  // 10 s after the first look
        look();
        EXPECT_EQ(sources.descriptionReads, 2) << readable;

        // A battery plugged in shows at the next look, and is read at every tick from then on.
        sources.setBattery({{"Current Capacity", 40}, {"Max Capacity", 100}});
        // At 19.5 s the battery is already there, but the last look was at 10 s, so the old answer
        // stands. Half a second later the third read finds it, and the tick at 21 s makes the
        // fourth.
        clock.advance(9.5);
        look();
        clock.advance(0.5);
        EXPECT_EQ(sampler.sample().value_or(BatterySnapshot{}).percent, 40) << readable;
        clock.advance(1);
        sources.setBattery({{"Current Capacity", 41}, {"Max Capacity", 100}});
        EXPECT_EQ(sampler.sample().value_or(BatterySnapshot{}).percent, 41) << readable;
        EXPECT_EQ(sources.descriptionReads, 4) << readable;

        // Gone again: looked at again 10 s later, not at the next tick.
        sources.descriptions = std::vector<std::optional<PropertyValue>>{};
        // The fifth read, at 22 s, finds the battery gone and starts a new wait. The battery set
        // next is therefore missed at 23 s, and the count stays at five.
        clock.advance(1);
        EXPECT_FALSE(sampler.sample().value_or(BatterySnapshot{}).present);
        sources.setBattery({{"Current Capacity", 42}, {"Max Capacity", 100}});
        clock.advance(1);
        EXPECT_FALSE(sampler.sample().value_or(BatterySnapshot{}).present);
        EXPECT_EQ(sources.descriptionReads, 5) << readable;
    }
}

TEST_F(BatteryFixture, SeveralEntriesLeaveTheLastAndAFailedLookupLeavesNone) {
    sources->setBattery({{"Current Capacity", 50}, {"Max Capacity", 100}});
    sources->entries = std::vector<std::optional<PropertyValue>>{PropertyValue(PropertyMap{{"CycleCount", 1}}),
                                                                 PropertyValue(PropertyMap{{"CycleCount", 2}})};
    EXPECT_EQ(sample().cycleCount, 2);

    sources->entries =
        std::vector<std::optional<PropertyValue>>{PropertyValue(PropertyMap{{"CycleCount", 1}}), std::nullopt};
    // Without these ten seconds the sampler would still answer from the entries it read before.
    clock.advance(10);
    EXPECT_FALSE(sample().cycleCount.has_value());

    sources->entries = std::nullopt;
    clock.advance(10);
    BatterySnapshot snapshot = sample();
    EXPECT_FALSE(snapshot.cycleCount.has_value());
    // Losing the registry entry does not touch what comes from the description.
    EXPECT_EQ(snapshot.percent, 50);
    EXPECT_EQ(snapshot.rawSourceFields.size(), 2u);  // only the "IOPS." entries
}

TEST_F(BatteryFixture, RawSourceFieldsAsText) {
    sources->setBattery({{"Current Capacity", 45},
                         {"Max Capacity", 100},
                         {"Is Charging", true},
                         {"Power Source State", "AC Power"},
                         {"Time to Full Charge", 35},
                         {"Design Cycle Count", 1000}},
                        {{"CycleCount", 321},
                         {"Voltage", 12.5},
                         {"DesignCapacity", "unknown"},
                         {"BatteryData", PropertyMap{{"DesignCapacity", 5000}, {"NominalChargeCapacity", 4000}}}});
    // Description fields get the prefix "IOPS." and registry fields keep their plain key, even
    // when found inside "BatteryData". True is written as "1". "Design Cycle Count" is not among
    // the reported fields, and the text in "DesignCapacity" drops that field and also hides the
    // 5000 nested below it.
    std::map<std::string, std::string> expected = {
        {"IOPS.Current Capacity", "45"},
        {"IOPS.Max Capacity", "100"},
        {"IOPS.Is Charging", "1"},
        {"IOPS.Power Source State", "AC Power"},
        {"IOPS.Time to Full Charge", "35"},
        {"CycleCount", "321"},
        {"Voltage", "12.5"},
        {"NominalChargeCapacity", "4000"},
    };
    EXPECT_EQ(sample().rawSourceFields, expected);
}

TEST(BatteryOnLinux, OneBatteryLaptop) {
    FakeClock clock;
    BatterySampler sampler(std::make_unique<LinuxPowerSources>((testing::fixturesRoot() / "battery-one").string()),
                           clock);
    auto snapshot = sampler.sample();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->present);
    ASSERT_TRUE(snapshot->percent);
    EXPECT_DOUBLE_EQ(*snapshot->percent, 57);
    EXPECT_FALSE(snapshot->isCharging);
    EXPECT_FALSE(snapshot->isPluggedIn);
    EXPECT_EQ(snapshot->timeRemainingMinutes, 180);
    ASSERT_TRUE(snapshot->powerWatts);
    // Negative because the battery is discharging; the charging laptop in the next test has
    // positive watts.
    EXPECT_NEAR(*snapshot->powerWatts, -9.5, 0.01);
    EXPECT_EQ(snapshot->cycleCount, 213);
    ASSERT_TRUE(snapshot->health);
    EXPECT_NEAR(*snapshot->health, 50.0 / 57.0, 1e-9);
}

TEST(BatteryOnLinux, TwoBatteryLaptopReadsTheFirstBatteryOnly) {
    FakeClock clock;
    BatterySampler sampler(std::make_unique<LinuxPowerSources>((testing::fixturesRoot() / "battery-two").string()),
                           clock);
    auto snapshot = sampler.sample();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->percent, 50);
    EXPECT_TRUE(snapshot->isCharging);
    EXPECT_TRUE(snapshot->isPluggedIn);
    EXPECT_EQ(snapshot->timeRemainingMinutes, 80);
    EXPECT_EQ(snapshot->powerWatts, 18.0);
    EXPECT_EQ(snapshot->cycleCount, 12);
    EXPECT_EQ(snapshot->health, 0.8);
}

TEST(BatteryOnLinux, DesktopAndMissingPowerSupplyFolder) {
    FakeClock clock;
    testing::TempDir root;
    BatterySampler missing(std::make_unique<LinuxPowerSources>(root.path().string()), clock);
    EXPECT_FALSE(missing.sample().has_value());

    // An existing but empty folder means a machine without a battery, while a missing folder means
    // no information. The second sampler is needed because the first would repeat its answer until
    // ten seconds had passed on the clock.
    std::filesystem::create_directories(root.path() / "sys/class/power_supply");
    BatterySampler desktop(std::make_unique<LinuxPowerSources>(root.path().string()), clock);
    auto snapshot = desktop.sample();
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->present);
}

}  // namespace
}  // namespace vexa
