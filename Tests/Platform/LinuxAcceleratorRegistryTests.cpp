/*
 * Checks how graphics cards are read from a Linux folder tree. A registry works on a root, here a
 * fixture or the live machine, and lists cards as numbers, which then serve as handles for their
 * properties, address and load. An unknown card has no value, while a known card without a load
 * figure has an empty map.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/LinuxAcceleratorRegistry.h"

namespace vexa {
namespace {

TEST(LinuxAcceleratorRegistry, CardsOnlyInNumberOrderWithNameDriverAndAddress) {
    LinuxAcceleratorRegistry registry((testing::fixturesRoot() / "gpu-amdgpu").string());
    auto cards = registry.accelerators();
    ASSERT_TRUE(cards);
    EXPECT_EQ(*cards, (std::vector<AcceleratorHandle>{0, 1}));  // no connectors, render nodes or files

    EXPECT_EQ(registry.properties(0), (PropertyMap{{"model", "AMD Radeon RX 6800 XT"}, {"IOClass", "amdgpu"}}));
    EXPECT_EQ(registry.properties(1), (PropertyMap{{"IOClass", "amdgpu"}}));  // an empty product name is none
    EXPECT_EQ(registry.registryEntryID(0), 0x0300u);
    EXPECT_EQ(registry.registryEntryID(1), 0x0C00u);
    EXPECT_FALSE(registry.properties(7));
    EXPECT_FALSE(registry.registryEntryID(7));
}

TEST(LinuxAcceleratorRegistry, BusyCounterOnlyWhileTheCardIsAwake) {
    LinuxAcceleratorRegistry amd((testing::fixturesRoot() / "gpu-amdgpu").string());
    EXPECT_EQ(amd.property(0, "PerformanceStatistics"), PropertyValue(PropertyMap{{"Device Utilization %", 37}}));
    EXPECT_EQ(amd.property(1, "PerformanceStatistics"), PropertyValue(PropertyMap{}));
    EXPECT_FALSE(amd.property(7, "PerformanceStatistics"));  // a card that is gone
    // The model belongs to properties(0); asking for it as a single property gives nothing.
    EXPECT_FALSE(amd.property(0, "model"));

    LinuxAcceleratorRegistry intel((testing::fixturesRoot() / "gpu-nobusy").string());
    EXPECT_EQ(intel.accelerators(), (std::vector<AcceleratorHandle>{0}));
    EXPECT_EQ(intel.property(0, "PerformanceStatistics"), PropertyValue(PropertyMap{}));
}

TEST(LinuxAcceleratorRegistry, PCIAddresses) {
    // The address is packed as domain << 16, bus << 8, device << 3 and function. For 0001:00:02.1
    // that is 0x10000 + 0x10 + 1 = 0x10011. A device has five bits, so hexadecimal 20 is refused.
    EXPECT_EQ(LinuxAcceleratorRegistry::pciAddress("0000:03:00.0"), 0x0300u);
    EXPECT_EQ(LinuxAcceleratorRegistry::pciAddress("0001:00:02.1"), 0x10011u);
    EXPECT_EQ(LinuxAcceleratorRegistry::pciAddress("0000:00:1f.7"), 0xFFu);
    for (std::string_view bad : {"", "0000:03:00", "0000:03:00.0x", "0000:03:20.0", "zz:03:00.0", "0000:100:00.0"})
        EXPECT_FALSE(LinuxAcceleratorRegistry::pciAddress(bad)) << bad;
}

TEST(LinuxAcceleratorRegistry, MissingClassAndLiveMachine) {
    testing::TempDir root;
    // The folder is empty, and a missing graphics class gives no list instead of an empty one.
    EXPECT_FALSE(LinuxAcceleratorRegistry(root.path().string()).accelerators());

    LinuxAcceleratorRegistry live;
    auto cards = live.accelerators();
    if (!cards) GTEST_SKIP() << "no graphics class here";
    for (AcceleratorHandle card : *cards) {
        auto statistics = live.property(card, "PerformanceStatistics");
        ASSERT_TRUE(statistics && statistics->map());
        // The counter may be absent on a real card, so its limit is checked only where it is
        // reported.
        if (const PropertyValue* busy = findProperty(*statistics->map(), "Device Utilization %")) {
            EXPECT_LE(*busy->integerValue(), 100);
        }
    }
}

}  // namespace
}  // namespace vexa
