/*
 * Checks the reading of processor load, processor lists, hybrid core types and load averages on
 * Linux. Most tests hand a source a root folder, either a fixture tree or a TempDir into which
 * they write proc and sys files, and compare what read or processorEntries returns. A load source
 * is used for several readings in a row where the result depends on earlier ones. The last test
 * reads the running machine, so it checks relations between values and not fixed numbers.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/LinuxCPUSources.h"
#include "Vexa/Platform/Linux/LinuxSystemAccess.h"

using namespace vexa;
using vexa::testing::fixturesRoot;
using vexa::testing::TempDir;

namespace {

struct Ticks {
    std::uint32_t user, system, idle, nice;
    bool operator==(const Ticks&) const = default;
};

// The words lie in rows of four, in the order user, system, idle, nice. The second argument is the
// row and not the processor's number, so with processor 2 offline, row 2 belongs to processor 3.
// Nothing checks the range here; a test must first assert that the reading succeeded.
Ticks ticksOf(const ProcessorLoadInfo& info, std::size_t processor) {
    const auto* w = info.words.data() + 4 * processor;
    return Ticks{w[0], w[1], w[2], w[3]};
}

// Overwrites in place, as the kernel's file changes under an open descriptor.
void writeStat(const std::filesystem::path& root, const std::string& text) {
    // Existing folders are no error here, so the helper can be called again for the same root to
    // replace the text.
    std::filesystem::create_directories(root / "proc");
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before a source reads it.
    std::ofstream(root / "proc/stat", std::ios::binary | std::ios::trunc) << text;
}

std::string fixtureText(const std::string& name) {
    std::ifstream file(fixturesRoot() / name / "proc/stat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(LinuxProcessorLoadSource, FoldsTheKernelsFieldsIntoFourCountersPerProcessor) {
    LinuxProcessorLoadSource source(fixturesRoot() / "cpu-stat");
    ProcessorLoadInfo info;
    ASSERT_TRUE(source.read(info));
    ASSERT_EQ(info.processorCount, 4u);
    EXPECT_EQ(info.words.size(), 16u);
    EXPECT_EQ(info.processorNumbers, (std::vector<std::int32_t>{0, 1, 2, 3}));
    // system = system + irq + softirq, idle = idle + iowait; steal and guest stay out.
    EXPECT_EQ(ticksOf(info, 1), (Ticks{1000, 538, 10125, 25}));
    // A 64-bit counter is truncated to its low 32 bits.
    EXPECT_EQ(ticksOf(info, 3), (Ticks{1000, 538, 100, 25}));
}

TEST(LinuxProcessorLoadSource, ReadsPastCountersANewerKernelAppends) {
    TempDir root;
    writeStat(root.path(), "cpu0 10 1 20 300 5 2 3 0 0 0 77 88\n");
    LinuxProcessorLoadSource source(root.path());
    ProcessorLoadInfo info;
    ASSERT_TRUE(source.read(info));
    // The kernel's order is user, nice, system, idle, iowait, irq, softirq. That gives system 20 +
    // 2 + 3 = 25 and idle 300 + 5 = 305, while the trailing 77 and 88 change nothing.
    EXPECT_EQ(ticksOf(info, 0), (Ticks{10, 25, 305, 1}));
}

TEST(LinuxProcessorLoadSource, OfflineProcessorsLeaveGapsInTheNumbers) {
    LinuxProcessorLoadSource source(fixturesRoot() / "cpu-offline");
    ProcessorLoadInfo info;
    ASSERT_TRUE(source.read(info));
    EXPECT_EQ(info.processorCount, 3u);
    EXPECT_EQ(info.processorNumbers, (std::vector<std::int32_t>{0, 1, 3}));
    // A line with only the four oldest fields has no iowait, irq or softirq to add.
    EXPECT_EQ(ticksOf(info, 2), (Ticks{1000, 500, 10000, 0}));
}

TEST(LinuxProcessorLoadSource, ACounterThatGoesBackwardsIsHeldAtItsHighestValue) {
    TempDir root;
    writeStat(root.path(), fixtureText("cpu-iowait-before"));
    LinuxProcessorLoadSource source(root.path());
    ProcessorLoadInfo info;
    // The same source and info serve all three readings of this test, since holding a counter at
    // its highest value needs the reading before it.
    ASSERT_TRUE(source.read(info));
    EXPECT_EQ(ticksOf(info, 0), (Ticks{100, 50, 1040, 0}));

    // cpu0's iowait fell by more than its idle rose; cpu1's idle + iowait still rose.
    writeStat(root.path(), fixtureText("cpu-iowait-after"));
    ASSERT_TRUE(source.read(info));
    // Idle stays at 1040 because the new sum is lower, while user and system move on to 110 and
    // 55. One held counter must not freeze the others of its processor.
    EXPECT_EQ(ticksOf(info, 0), (Ticks{110, 55, 1040, 0}));
    EXPECT_EQ(ticksOf(info, 1), (Ticks{110, 55, 1055, 0}));

    // Once the sum passes its old height again it moves on from there.
    writeStat(root.path(), "cpu0 120 0 60 1050 0 0 0 0 0 0\ncpu1 120 0 60 1060 0 0 0 0 0 0\n");
    ASSERT_TRUE(source.read(info));
    // The sum is 1050 + 0, above the held 1040, so it is reported as it is. The earlier drop is
    // not added on top as an offset.
    EXPECT_EQ(ticksOf(info, 0), (Ticks{120, 60, 1050, 0}));
}

TEST(LinuxProcessorLoadSource, RejectsTextItCannotTrust) {
    const std::vector<std::string> texts = {
        "",
        "intr 0\n",
        "cpu  1 2 3 4\n",                         // the total alone
        "cpu0 1 2 3\n",                           // too few fields
        "cpu0 1 2 x 4\n",                         // not a number
        "cpu0 18446744073709551616 0 0 0\n",      // beyond 64 bits
        "cpu999999 1 2 3 4\n",                    // no such processor number
        "cpu0 1 2 3 4\ncpu1 -1 2 3 4\nintr 0\n",  // a bad line spoils the reading
    };
    for (const auto& text : texts) {
        // A fresh folder and source for each text keep a reading from leaning on the one before
        // it.
        TempDir root;
        writeStat(root.path(), text);
        LinuxProcessorLoadSource source(root.path());
        ProcessorLoadInfo info;
        EXPECT_FALSE(source.read(info)) << text;
    }
    // Here there is no proc/stat at all, which must give false just as bad text does.
    TempDir empty;
    ProcessorLoadInfo info;
    EXPECT_FALSE(LinuxProcessorLoadSource(empty.path()).read(info));
}

TEST(LinuxProcessorLoadSource, ReadsProcessorListsLongerThanItsFirstBuffer) {
    std::string text = "cpu  1 2 3 4 5 6 7 8 9 10\n";
    for (int i = 0; i < 700; ++i) {
        text += "cpu" + std::to_string(i) + " 123456789 0 987654321 1122334455 66778899 1 2 3 0 0\n";
    }
    text += "intr 0\n";
    // Guards the premise of the test: if the lines were made shorter, the text could fit into 32
    // KiB and the test would pass without reaching the case it is for.
    ASSERT_GT(text.size(), 32u * 1024);
    TempDir root;
    writeStat(root.path(), text);
    LinuxProcessorLoadSource source(root.path());
    ProcessorLoadInfo info;
    ASSERT_TRUE(source.read(info));
    EXPECT_EQ(info.processorCount, 700u);
    EXPECT_EQ(info.processorNumbers.back(), 699);
    // System is 987654321 + 1 + 2 and idle is 1122334455 + 66778899 = 1189113354. The 3 after them
    // is steal and stays out. Checking the last row shows that no line was lost or cut on the way.
    EXPECT_EQ(ticksOf(info, 699), (Ticks{123456789, 987654324, 1189113354, 0}));
}

TEST(ProcessorList, ParsesTheKernelsRangeLists) {
    using Numbers = std::vector<std::int32_t>;
    EXPECT_EQ(parseProcessorList("0-3,8,10-11\n"), (Numbers{0, 1, 2, 3, 8, 10, 11}));
    EXPECT_EQ(parseProcessorList("5"), (Numbers{5}));
    // A bare newline is a valid list without processors, so the result holds an empty vector. That
    // differs from the nullopt for bad text.
    EXPECT_EQ(parseProcessorList("\n"), Numbers{});
    // One bad part voids the whole list: "0-3;4" starts with a good range and still gives nothing.
    for (const char* bad : {"3-1", "0-", "-2", "0,,1", "a", "0-3;4", "0-99999999"}) {
        EXPECT_FALSE(parseProcessorList(bad).has_value()) << bad;
    }

    // The whole list is capped at one entry per possible processor, not only each range.
    EXPECT_EQ(parseProcessorList("0-65535")->size(), 65536u);
    std::string repeated = "0-65535";
    for (int i = 0; i < 499; ++i) repeated += ",0-65535";
    // The 500 copies would make 32,768,000 entries. Repeats count towards the cap, as the next
    // case shows with 65537 entries for only 65536 different numbers.
    EXPECT_FALSE(parseProcessorList(repeated).has_value());
    EXPECT_FALSE(parseProcessorList("0-65535,0").has_value());
}

TEST(LinuxCPUTopologySource, HybridListsBecomeProcessorEntriesInNumberOrder) {
    LinuxCPUTopologySource source(fixturesRoot() / "cpu-hybrid");
    auto entries = source.processorEntries();
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 4u);
    const std::vector<std::pair<std::int64_t, std::string>> expected = {{0, "P"}, {1, "P"}, {2, "E"}, {3, "E"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The list and each entry in it are optional on their own, so both must be checked before
        // the entry is dereferenced.
        ASSERT_TRUE((*entries)[i].has_value());
        const RegistryProperties& properties = *(*entries)[i];
        // std::get throws when the variant holds another type, so this also pins the id to a
        // 64-bit integer.
        EXPECT_EQ(std::get<std::int64_t>(properties.at("logical-cpu-id")), expected[i].first);
        EXPECT_EQ(std::get<std::string>(properties.at("cluster-type")), expected[i].second);
    }
}

TEST(LinuxCPUTopologySource, MachinesWithoutHybridListsHaveNoEntries) {
    TempDir root;
    // Without either list the result is nullopt and not an empty vector, so a caller can tell that
    // there is nothing to report.
    EXPECT_FALSE(LinuxCPUTopologySource(root.path()).processorEntries().has_value());

    // A list that does not parse gives no entries, the other list still counts.
    std::filesystem::create_directories(root.path() / "sys/devices/cpu_core");
    std::filesystem::create_directories(root.path() / "sys/devices/cpu_atom");
    std::ofstream(root.path() / "sys/devices/cpu_core/cpus") << "0-x\n";
    std::ofstream(root.path() / "sys/devices/cpu_atom/cpus") << "4-5\n";
    auto entries = LinuxCPUTopologySource(root.path()).processorEntries();
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    // The two entries come from "4-5" in cpu_atom, which is why the first one is already of type
    // E.
    EXPECT_EQ(std::get<std::string>((*entries)[0]->at("cluster-type")), "E");
}

TEST(LinuxSystemAccess, PerLevelProcessorCountsHaveNoSource) {
    LinuxSystemAccess access;
    // A per-level name gives the same absent value as a name that does not exist, so callers need
    // one check for both.
    EXPECT_FALSE(access.value<std::int32_t>("hw.perflevel0.logicalcpu", 0).has_value());
    EXPECT_FALSE(access.value<std::int32_t>("no.such.control", 0).has_value());
    EXPECT_FALSE(access.properties(1).has_value());
}

TEST(LinuxCPUSourcesLive, ReadThisMachine) {
    LinuxProcessorLoadSource ticks;
    ProcessorLoadInfo info;
    ASSERT_TRUE(ticks.read(info));
    // The cpu lines of /proc/stat cover the online processors, hence the comparison with the
    // online count and not the configured one.
    EXPECT_EQ(info.processorCount, static_cast<std::uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(info.words.size(), 4u * info.processorCount);
    ProcessorLoadInfo again;
    ASSERT_TRUE(ticks.read(again));
    EXPECT_EQ(again.processorNumbers, info.processorNumbers);

    LinuxLoadAverageSource loads;
    // No load average is negative, so a slot that read leaves unwritten fails the check below.
    std::array<double, 3> averages{-1, -1, -1};
    ASSERT_EQ(loads.read(averages), 3);
    for (double average : averages) EXPECT_GE(average, 0.0);

    // Hybrid or not, the lookup must not fail loudly.
    LinuxCPUTopologySource topology;
    if (auto entries = topology.processorEntries()) {
        for (const auto& entry : *entries) EXPECT_TRUE(entry.has_value());
    }
}
