/*
 * Checks memory readings built from meminfo, the memory pressure file and the zram devices'
 * mm_stat files below a root folder. One read gives pages, memory size, swap and a pressure level,
 * and each part can be absent without spoiling the others. A source remembers the zram devices it
 * found and looks again after a time measured by the clock it is given, so tests move a FakeClock
 * forward between readings. The page size is passed in to keep the counts independent of the
 * machine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/LinuxMemorySource.h"

using namespace vexa;
using vexa::testing::FakeClock;
using vexa::testing::fixturesRoot;
using vexa::testing::TempDir;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Without a value for available the MemAvailable line is left out, so the pressure level has to
// come from the stall shares or stay absent.
std::string meminfo(std::uint64_t total, std::optional<std::uint64_t> available) {
    std::string text = "MemTotal: " + std::to_string(total) + " kB\nMemFree: 1000 kB\n";
    if (available) text += "MemAvailable: " + std::to_string(*available) + " kB\n";
    return text + "Buffers: 0 kB\nCached: 0 kB\nAnonPages: 0 kB\n";
}

}  // namespace

TEST(LinuxMemorySource, ReadsPagesSwapAndPressureFromTheFixture) {
    FakeClock clock;
    LinuxMemorySource source(fixturesRoot() / "memory-basic", clock, 4096);
    MemoryReading r = source.read();

    ASSERT_TRUE(r.pages);
    EXPECT_EQ(r.pageSize, 4096u);
    EXPECT_EQ(r.memorySize, 16'000'000ull * 1024);
    EXPECT_EQ(r.pages->internal, 1'300'000u);  // AnonPages + Shmem
    EXPECT_EQ(r.pages->purgeable, 0u);
    EXPECT_EQ(r.pages->external, 800'000u);  // Buffers + Cached - Shmem + SReclaimable
    EXPECT_EQ(r.pages->free, 1'000'000u);
    EXPECT_EQ(r.pages->compressed, 10'100u);  // Zswap + both zram devices' mem_used_total
    // 16,000,000 kB make 4,000,000 pages of 4 kB. Taking away 1,300,000, 800,000, 1,000,000 and
    // 10,100 leaves 889,900, so the categories add up to the whole memory.
    EXPECT_EQ(r.pages->wired, 889'900u);      // the rest of MemTotal
    ASSERT_TRUE(r.swap);
    EXPECT_EQ(r.swap->total, 2'000'000u * 1024);
    EXPECT_EQ(r.swap->used, 500'000u * 1024);
    EXPECT_EQ(r.pressureLevel, LinuxMemorySource::pressureNormal);
}

TEST(LinuxMemorySource, MalformedOrMissingLinesLeaveThePartsAbsent) {
    FakeClock clock;
    LinuxMemorySource source(fixturesRoot() / "memory-malformed", clock, 4096);
    MemoryReading r = source.read();
    EXPECT_FALSE(r.pages);       // no MemTotal, Buffers is not a number, Cached has no unit
    EXPECT_FALSE(r.memorySize);  // no MemTotal
    EXPECT_FALSE(r.swap);        // SwapFree is negative
    EXPECT_FALSE(r.pressureLevel);
    // The page size comes from the constructor and not from the files, so it is there even when
    // the rest is absent.
    EXPECT_EQ(r.pageSize, 4096u);

    LinuxMemorySource missing(fixturesRoot() / "no-such-root", clock, 4096);
    MemoryReading none = missing.read();
    EXPECT_FALSE(none.pages);
    EXPECT_FALSE(none.memorySize);
    EXPECT_FALSE(none.swap);
    EXPECT_FALSE(none.pressureLevel);
}

TEST(LinuxMemorySource, WiredAndFileBackedMemoryNeverGoNegative) {
    TempDir dir;
    // The categories add up to more than MemTotal, and Shmem exceeds Buffers + Cached.
    writeFile(dir.path() / "proc/meminfo",
              "MemTotal: 1000 kB\nMemFree: 600 kB\nBuffers: 10 kB\nCached: 20 kB\nAnonPages: 500 kB\n"
              "Shmem: 100 kB\nSwapTotal: 100 kB\nSwapFree: 200 kB\n");
    FakeClock clock;
    // With pages of 1024 bytes, one page is one kB and the counts can be compared with the text
    // directly.
    MemoryReading r = LinuxMemorySource(dir.path(), clock, 1024).read();
    ASSERT_TRUE(r.pages);
    // 600 free and 500 + 100 internal already make 1200 of 1000 kB. The rest would be -200, which
    // in an unsigned count would wrap round to a huge number, so it stops at 0.
    EXPECT_EQ(r.pages->wired, 0u);
    // 10 + 20 - 100 is below zero as well and is held at 0. Used swap, 100 - 200, is treated the
    // same way.
    EXPECT_EQ(r.pages->external, 0u);
    EXPECT_EQ(r.pages->internal, 600u);
    ASSERT_TRUE(r.swap);
    EXPECT_EQ(r.swap->used, 0u);
}

TEST(LinuxMemorySource, PressureFollowsAvailableMemoryAndStallShares) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> available;  // of 1,000,000 kB
        const char* psi;                         // nullptr: no pressure file
        std::optional<std::int32_t> expected;
    };
    // Levels are 1 for normal, 2 for warning and 4 for critical, and the higher of the two sources
    // wins. The memory limits belong to the milder side: exactly 5% is still 2, exactly 15% is 1.
    // The stall limits belong to the stricter side: a full share of 10.00 is already 4 and a some
    // share of 20.00 already 2.
    const Case cases[] = {
        {"just under 5% available", 49'999, nullptr, 4},
        {"exactly 5% available", 50'000, nullptr, 2},
        {"just under 15% available", 149'999, nullptr, 2},
        {"exactly 15% available", 150'000, nullptr, 1},
        {"full stall at the critical share", 500'000, "some avg10=0.00 avg60=0.00\nfull avg10=10.00 avg60=0.00\n", 4},
        {"full stall just below it", 500'000, "some avg10=0.00 avg60=0.00\nfull avg10=9.99 avg60=0.00\n", 1},
        {"some stall at the warning share", 500'000, "some avg10=20.00 avg60=0.00\nfull avg10=0.00\n", 2},
        {"some stall just below it", 500'000, "some avg10=19.99 avg60=0.00\nfull avg10=0.00\n", 1},
        {"critical memory wins over a mild stall", 10'000, "some avg10=25.00\nfull avg10=0.00\n", 4},
        {"stall shares alone", std::nullopt, "some avg10=25.00\nfull avg10=1.00\n", 2},
        {"unreadable stall shares fall back to memory", 100'000, "some avg10=abc\nfull avg10=\n", 2},
        {"neither source", std::nullopt, nullptr, std::nullopt},
    };
    FakeClock clock;
    for (const Case& c : cases) {
        // A new folder for each case, so that no pressure file from an earlier case is read.
        TempDir dir;
        writeFile(dir.path() / "proc/meminfo", meminfo(1'000'000, c.available));
        if (c.psi) writeFile(dir.path() / "proc/pressure/memory", c.psi);
        EXPECT_EQ(LinuxMemorySource(dir.path(), clock, 4096).read().pressureLevel, c.expected) << c.name;
    }
}

TEST(LinuxMemorySource, LooksForNewZramDevicesAfterAMinuteAndDropsVanishedOnesAtOnce) {
    TempDir dir;
    writeFile(dir.path() / "proc/meminfo", meminfo(1'000'000, 500'000));
    // The third field is the memory used in bytes, so 8192 / 4096 gives 2 pages.
    writeFile(dir.path() / "sys/block/zram0/mm_stat", "100 50 8192 0 8192 0 0 0 0\n");
    FakeClock clock;
    LinuxMemorySource source(dir.path(), clock, 4096);
    EXPECT_EQ(source.read().pages->compressed, 2u);

    writeFile(dir.path() / "sys/block/zram1/mm_stat", "100 50 4096 0 4096 0 0 0 0\n");
    clock.advance(59.999);
    // The new device is not counted yet, as the list of devices is kept for a full minute. At
    // exactly 60 seconds it is searched again and the sum becomes 2 + 1 = 3.
    EXPECT_EQ(source.read().pages->compressed, 2u);
    clock.advance(0.001);
    EXPECT_EQ(source.read().pages->compressed, 3u);

    std::filesystem::remove_all(dir.path() / "sys/block/zram0");
    clock.advance(1);
    // The two pages of zram0 are gone one second later, without waiting for the next search.
    EXPECT_EQ(source.read().pages->compressed, 1u);
    // The failed read made the next one look again, well within the minute.
    writeFile(dir.path() / "sys/block/zram2/mm_stat", "100 50 40960 0 40960 0 0 0 0\n");
    clock.advance(1);
    // 40960 / 4096 = 10 pages of zram2 and 1 of zram1.
    EXPECT_EQ(source.read().pages->compressed, 11u);
}

namespace {

// The descriptors of this process open on a zram device's mm_stat.
int openZramStats() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A descriptor can be closed between being listed and being looked up, as the one used for
        // this listing may be. The error code lets such an entry be passed over without an
        // exception.
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.filename() == "mm_stat" && target.parent_path().filename().string().starts_with("zram"))
            ++count;
    }
    return count;
}

}  // namespace

TEST(LinuxMemorySource, KeepsTheZramDevicesFilesOpenOnSysfs) {
    int devices = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block"))
        if (entry.path().filename().string().starts_with("zram")) ++devices;
    // Without a device the counts below would be equal whatever the source did, so the test would
    // prove nothing.
    if (devices == 0) GTEST_SKIP() << "no zram device on this machine";
    FakeClock clock;
    LinuxMemorySource source({}, clock);
    // Counted after the source is made but before its first reading, so the difference below is
    // what the reading itself opened.
    const int before = openZramStats();
    ASSERT_TRUE(source.read().pages);
    EXPECT_EQ(openZramStats(), before + devices);
    // Later samples, and the rescan a minute on, read the same descriptors.
    clock.advance(1);
    source.read();
    clock.advance(60);
    ASSERT_TRUE(source.read().pages);
    // 61 seconds after the first reading the devices have been searched again. An unchanged count
    // shows that the search did not open a second descriptor for a device already known.
    EXPECT_EQ(openZramStats(), before + devices);
}

TEST(LinuxMemorySource, LiveMachineGivesPlausibleValues) {
    LinuxMemorySource source;
    MemoryReading r = source.read();
    ASSERT_TRUE(r.pages);
    ASSERT_TRUE(r.pageSize);
    ASSERT_TRUE(r.memorySize);
    EXPECT_GT(*r.memorySize, 64u << 20);
    std::uint64_t sum = r.pages->internal + r.pages->wired + r.pages->compressed + r.pages->external + r.pages->free;
    // Each of the five counts can be rounded to pages on its own, so the sum is allowed one page
    // of slack for each.
    EXPECT_LE(sum * *r.pageSize, *r.memorySize + *r.pageSize * 5);
    EXPECT_GT(r.pages->free, 0u);
    // A machine may report no swap at all, which is no failure.
    if (r.swap) {
        EXPECT_LE(r.swap->used, r.swap->total);
    }
    ASSERT_TRUE(r.pressureLevel);
    EXPECT_TRUE(*r.pressureLevel == 1 || *r.pressureLevel == 2 || *r.pressureLevel == 4);
}
