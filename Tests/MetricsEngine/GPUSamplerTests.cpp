/*
 * Checks the path from an accelerator registry to a GPU snapshot: raw property maps become names,
 * IDs and utilizations between 0 and 1. Most tests put accelerators into a fake registry, move a
 * fake clock and count lookups, which shows that the discovered list is kept for sixty seconds
 * while statistics are read on every call. A failed statistics read brings the next lookup
 * forward. The last tests run the same sampler on the Linux registry, pointed at directories
 * instead of the real system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tests/Support/FakeAcceleratorRegistry.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/MetricsEngine/Samplers/GPUCalculation.h"
#include "Vexa/MetricsEngine/Samplers/GPUSampler.h"
#include "Vexa/Platform/Linux/LinuxAcceleratorRegistry.h"

namespace vexa {
namespace {

using testing::FakeAcceleratorRegistry;
using testing::FakeClock;

TEST(GPUCalculation, UtilizationIsAFractionOfAPercentFromZeroToHundred) {
    struct Case {
        double value;
        std::optional<double> fraction;
    };
    // Both ends of the range are valid. Values outside it are not clamped: 100.5 yields no value
    // rather than 1.0, and so do infinity and NaN.
    for (const Case& c : std::vector<Case>{{37, 0.37},
                                           {0, 0.0},
                                           {100, 1.0},
                                           {100.5, std::nullopt},
                                           {-1, std::nullopt},
                                           {std::numeric_limits<double>::infinity(), std::nullopt},
                                           {std::nan(""), std::nullopt}}) {
        EXPECT_EQ(GPUCalculation::utilization({{"Device Utilization %", c.value}}, "Device Utilization %"), c.fraction)
            << c.value;
    }
    // A key that is not in the map gives an absent value, which is different from a utilization of
    // 0.
    EXPECT_EQ(GPUCalculation::utilization({{"Device Utilization %", 37}}, "Renderer Utilization %"), std::nullopt);
}

// Takes a braced list as a PropertyMap and wraps it as one PropertyValue, the form in which an
// accelerator carries its statistics. Passing std::nullopt there instead stands for statistics
// that cannot be read.
PropertyValue statistics(PropertyMap values) { return PropertyValue(std::move(values)); }

struct GPUFixture : ::testing::Test {
    FakeClock clock;
    // Set by the constructor and owned by the sampler; tests use it to change what the next lookup
    // or read returns.
    FakeAcceleratorRegistry* registry = nullptr;
    std::unique_ptr<GPUSampler> sampler;

    GPUFixture() {
        auto owned = std::make_unique<FakeAcceleratorRegistry>();
        registry = owned.get();
        sampler = std::make_unique<GPUSampler>(std::move(owned), clock);
    }
};

TEST_F(GPUFixture, ReadsTheThreeUtilizationsOfEachAccelerator) {
    // The number after the properties is the registry ID. The tiler value of 150 is out of range
    // and costs only that one field, and the text entry among the statistics does no harm.
    registry->listed = std::vector<FakeAcceleratorRegistry::Accelerator>{
        {1, PropertyMap{{"model", "Card One"}}, 4097,
         statistics({{"Device Utilization %", 37},
                     {"Renderer Utilization %", 12.5},
                     {"Tiler Utilization %", 150},
                     {"Alloc system memory", "lots"}})},
        {2, PropertyMap{{"IOClass", "amdgpu"}}, std::nullopt, statistics({{"Renderer Utilization %", 100}})},
    };
    EXPECT_EQ(sampler->metricID(), MetricID::gpu);
    auto snapshot = sampler->sample();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->timestamp, clock.now());
    ASSERT_EQ(snapshot->accelerators.size(), 2u);
    const GPUAccelerator& first = snapshot->accelerators[0];
    EXPECT_EQ(first.registryID, 4097u);
    EXPECT_EQ(first.id(), "4097");
    EXPECT_EQ(first.name, "Card One");
    EXPECT_EQ(first.deviceUtilization, 0.37);
    EXPECT_EQ(first.rendererUtilization, 0.125);
    EXPECT_EQ(first.tilerUtilization, std::nullopt);
    const GPUAccelerator& second = snapshot->accelerators[1];
    // A missing registry ID is stored as 0, and id() then falls back to the name, here taken from
    // IOClass because there is no model.
    EXPECT_EQ(second.registryID, 0u);
    EXPECT_EQ(second.id(), "amdgpu");
    EXPECT_EQ(second.deviceUtilization, std::nullopt);
    EXPECT_EQ(second.rendererUtilization, 1.0);
}

TEST_F(GPUFixture, NamesFromModelTextModelBytesDriverClassOrGPU) {
    // Builds a model stored as raw bytes; going through a string_view keeps an embedded NUL.
    auto bytes = [](std::string_view text) { return PropertyValue(PropertyBytes(text.begin(), text.end())); };
    struct Case {
        PropertyMap properties;
        std::string name;
    };
    // Cases run from the preferred source to the last resort. The length 9 includes the NUL after
    // the eight characters of "Apple M2", which must not end up in the name. A model that is a
    // number, or bytes that are not valid text, passes the choice on to IOClass; if that is not
    // text either, the name is "GPU".
    std::vector<Case> cases = {
        {{{"model", "Radeon Pro"}, {"IOClass", "AMDRadeon"}}, "Radeon Pro"},
        {{{"model", bytes(std::string_view("Apple M2\0", 9))}, {"IOClass", "AGX"}}, "Apple M2"},
        {{{"model", bytes("\xff\xfe")}, {"IOClass", "AGX"}}, "AGX"},
        {{{"model", 7}, {"IOClass", "AGX"}}, "AGX"},
        {{{"IOClass", 3}}, "GPU"},
        {{}, "GPU"},
        // Device names are shown as text: controls and direction overrides go.
        {{{"model", "Evil\u202Eosrever\x07"}}, "Evilosrever"},
    };
    std::vector<FakeAcceleratorRegistry::Accelerator> listed;
    for (std::size_t i = 0; i < cases.size(); ++i)
        listed.push_back({i, cases[i].properties, i + 1, statistics({{"Device Utilization %", 1}})});
    // The statistics here are an empty map, not absent, so the accelerator stays in the snapshot
    // although it has nothing to report.
    listed.push_back({99, std::nullopt, 100, statistics({})});  // properties unreadable
    registry->listed = listed;

    auto snapshot = sampler->sample();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->accelerators.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(snapshot->accelerators[i].name, cases[i].name) << i;
    EXPECT_EQ(snapshot->accelerators.back().name, "GPU");
}

TEST_F(GPUFixture, WithoutAcceleratorsNoSnapshotAndTheNextLookupOnlyAfterSixtySeconds) {
    // A failed lookup starts the sixty-second wait just like a successful one, so the sampler does
    // not ask the registry again on every call.
    registry->listed = std::nullopt;  // the lookup fails
    EXPECT_FALSE(sampler->sample());
    registry->listed = std::vector<FakeAcceleratorRegistry::Accelerator>{};
    clock.advance(30);
    EXPECT_FALSE(sampler->sample());
    registry->listed = std::vector<FakeAcceleratorRegistry::Accelerator>{
        {1, PropertyMap{}, 1, statistics({{"Device Utilization %", 50}})}};
    // 30 + 29.9 = 59.9 s after the first lookup, the accelerator now listed is still unseen.
    clock.advance(29.9);
    EXPECT_FALSE(sampler->sample());
    EXPECT_EQ(registry->lookups, 1);
    // Setting the uptime outright, instead of adding 0.1, keeps the boundary independent of how
    // the decimal steps round when summed.
    clock.setUptime(1060.0);
    EXPECT_TRUE(sampler->sample());
    EXPECT_EQ(registry->lookups, 2);
}

TEST_F(GPUFixture, AnAcceleratorWithoutStatisticsIsLeftOutAndTheListLookedUpAgain) {
    // The first lookup finds both accelerators. Reading the second one's statistics fails, which
    // causes another lookup in the same call, hence a count of 2 after a single sample.
    registry->listed = std::vector<FakeAcceleratorRegistry::Accelerator>{
        {1, PropertyMap{{"model", "First"}}, 1, statistics({{"Device Utilization %", 10}})},
        {2, PropertyMap{{"model", "Second"}}, 2, std::nullopt},
    };
    auto snapshot = sampler->sample();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->accelerators.size(), 1u);
    EXPECT_EQ(snapshot->accelerators[0].name, "First");
    EXPECT_EQ(registry->lookups, 2);  // discovered again at the end of the call

    // Once it has statistics again, calls read the list without looking it up.
    registry->listed->at(1).statistics = statistics({{"Device Utilization %", 20}});
    // One second is far from the sixty, so the second accelerator returns from the list already
    // held, with 20 percent read as 0.2.
    clock.advance(1);
    snapshot = sampler->sample();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->accelerators.size(), 2u);
    EXPECT_EQ(snapshot->accelerators[1].deviceUtilization, 0.2);
    EXPECT_EQ(registry->lookups, 2);

    // With no statistics at all there is no snapshot.
    registry->listed = std::vector<FakeAcceleratorRegistry::Accelerator>{{1, PropertyMap{}, 1, std::nullopt}};
    // Makes a lookup due, so that the call works on the replaced list.
    clock.advance(60);
    EXPECT_FALSE(sampler->sample());
}

TEST_F(GPUFixture, OrdinaryCallsKeepTheDiscoveredList) {
    registry->listed = std::vector<FakeAcceleratorRegistry::Accelerator>{
        {1, PropertyMap{{"model", "Old name"}}, 1, statistics({{"Device Utilization %", 10}})}};
    ASSERT_TRUE(sampler->sample());
    // Name and statistics change together, which separates what is kept from discovery from what
    // is read afresh.
    registry->listed->at(0).properties = PropertyMap{{"model", "New name"}};
    registry->listed->at(0).statistics = statistics({{"Device Utilization %", 20}});
    // 59.5 and the later 0.5 are exact in binary, so the second step lands precisely on sixty
    // seconds.
    clock.advance(59.5);
    auto snapshot = sampler->sample();
    EXPECT_EQ(snapshot->accelerators[0].name, "Old name");
    EXPECT_EQ(snapshot->accelerators[0].deviceUtilization, 0.2);  // statistics are read every call
    clock.advance(0.5);
    EXPECT_EQ(sampler->sample()->accelerators[0].name, "New name");
    EXPECT_EQ(registry->lookups, 2);
}

TEST(GPUOnLinux, AmdgpuCardsAndACardWithoutABusyCounter) {
    FakeClock clock;
    // The registry takes a root directory, so a prepared tree can stand in for the system and no
    // graphics hardware is needed.
    GPUSampler amd(std::make_unique<LinuxAcceleratorRegistry>((testing::fixturesRoot() / "gpu-amdgpu").string()),
                   clock);
    auto snapshot = amd.sample();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->accelerators.size(), 2u);
    EXPECT_EQ(snapshot->accelerators[0].name, "AMD Radeon RX 6800 XT");
    EXPECT_EQ(snapshot->accelerators[0].deviceUtilization, 0.37);
    EXPECT_EQ(snapshot->accelerators[0].registryID, 0x0300u);
    // The suspended card is listed but not woken to read its counter.
    EXPECT_EQ(snapshot->accelerators[1].name, "amdgpu");
    // Without a counter the card stays in the list with an absent utilization; a 0 would claim
    // that it is idle.
    EXPECT_EQ(snapshot->accelerators[1].deviceUtilization, std::nullopt);

    GPUSampler intel(std::make_unique<LinuxAcceleratorRegistry>((testing::fixturesRoot() / "gpu-nobusy").string()),
                     clock);
    snapshot = intel.sample();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->accelerators.size(), 1u);
    EXPECT_EQ(snapshot->accelerators[0].name, "i915");
    // id() writes the number in decimal, so 0x10 becomes "16".
    EXPECT_EQ(snapshot->accelerators[0].id(), std::to_string(0x10));
    EXPECT_EQ(snapshot->accelerators[0].deviceUtilization, std::nullopt);
}

TEST(GPUOnLinux, NoGraphicsClassGivesNoSnapshot) {
    FakeClock clock;
    // In an empty root the registry finds no cards, which ends like an empty list: no snapshot.
    testing::TempDir root;
    GPUSampler sampler(std::make_unique<LinuxAcceleratorRegistry>(root.path().string()), clock);
    EXPECT_FALSE(sampler.sample());
}

}  // namespace
}  // namespace vexa
