/*
 * Checks how process readings become two short ranked lists, one by CPU share and one by memory.
 * Most tests run a ProcessSampler over a fake process table and a fake clock: a first sample sets
 * the baseline, CPU ticks are then changed, and a sample at least three seconds later turns the
 * growth into shares. The ProcessDeltas tests call the ranking and the tick comparison directly,
 * and the last one reads a small /proc tree from the fixtures through LinuxProcessTable.
 */
#include <gtest/gtest.h>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeProcessTable.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/MetricsEngine/Samplers/ProcessDeltas.h"
#include "Vexa/MetricsEngine/Samplers/ProcessSampler.h"
#include "Vexa/Platform/Linux/LinuxProcessTable.h"

namespace vexa {
namespace {

using testing::FakeClock;
using testing::FakeProcessTable;

// Keeps the order of the rows, so comparing the result also checks the ranking.
std::vector<std::int32_t> pids(const std::vector<ProcessRow>& rows) {
    std::vector<std::int32_t> result;
    for (const ProcessRow& row : rows) result.push_back(row.id.pid);
    return result;
}

struct ProcessFixture : ::testing::Test {
    FakeClock clock;
    // Owned by the current sampler. restart() replaces it, so a copy of this pointer taken earlier
    // is no longer valid afterwards.
    FakeProcessTable* table = nullptr;
    std::unique_ptr<ProcessSampler> sampler;

    ProcessFixture() { restart(FakeProcessTable{}); }

    /// A new sampler over a copy of the given table.
    void restart(const FakeProcessTable& contents) {
        // The copy must be made before the sampler is replaced: callers may pass `*table`, which
        // the old sampler owns and takes with it.
        auto owned = std::make_unique<FakeProcessTable>(contents);
        table = owned.get();
        sampler = std::make_unique<ProcessSampler>(std::move(owned), clock);
    }
};

TEST_F(ProcessFixture, FirstReadingHasMemoryRowsButNoShares) {
    // Memory grows with the pid, so of seven processes the five largest are 7 down to 3; 1 and 2
    // fall off the list.
    for (std::int32_t pid = 1; pid <= 7; ++pid) table->set(pid, "p" + std::to_string(pid), 100, pid * 1000u);
    ProcessSnapshot snapshot = sampler->sample();
    // A share needs the growth of ticks between two readings, so a first reading has nothing to
    // rank by CPU.
    EXPECT_TRUE(snapshot.cpu.empty());
    EXPECT_EQ(pids(snapshot.memory), (std::vector<std::int32_t>{7, 6, 5, 4, 3}));
    for (const ProcessRow& row : snapshot.memory) EXPECT_FALSE(row.cpuPercent.has_value());
    EXPECT_EQ(snapshot.memory[0].name, "p7");
    EXPECT_EQ(snapshot.memory[0].memory, 7000u);
    EXPECT_EQ(snapshot.skipped, 0);
}

TEST_F(ProcessFixture, ReadsAtMostEveryThreeSecondsAndSharesUseTheRealElapsedTime) {
    table->set(10, "half", 1000);
    table->set(11, "two cores", 1000);
    table->set(12, "idle", 1000);
    sampler->sample();

    table->processes[10].usage->userTime += 150;  // 1.5 s of CPU time at 100 ticks per second
    // 6 s of CPU time within 3 s of real time gives 200 %, as one fully used core counts as 100 %.
    // The 1.5 s above gives 50 %.
    table->processes[11].usage->userTime += 600;
    clock.advance(1);
    ProcessSnapshot cached = sampler->sample();
    EXPECT_TRUE(cached.cpu.empty());
    EXPECT_EQ(table->listings, 1);

    // 2.999 s after the reading, still short of the limit, so the table is not listed again.
    clock.advance(1.999);
    sampler->sample();
    EXPECT_EQ(table->listings, 1);

    // Set outright because adding up 1, 1.999 and 0.001 in floating point might land just under
    // the limit.
    clock.setUptime(1003.0);  // exactly 3.0 s after the first reading
    ProcessSnapshot snapshot = sampler->sample();
    EXPECT_EQ(table->listings, 2);
    ASSERT_EQ(pids(snapshot.cpu), (std::vector<std::int32_t>{11, 10, 12}));
    EXPECT_DOUBLE_EQ(*snapshot.cpu[0].cpuPercent, 200.0);
    EXPECT_DOUBLE_EQ(*snapshot.cpu[1].cpuPercent, 50.0);
    // A process that used no CPU time has a share of 0, which is not the same as having no share,
    // so it is listed.
    EXPECT_DOUBLE_EQ(*snapshot.cpu[2].cpuPercent, 0.0);
}

// The room made for 5000 entries is kept at 4000, which is more than half, and given back at 200.
// Keeping it for small drops avoids releasing and growing again at each reading.
TEST_F(ProcessFixture, MemoryGrownForALongListGoesBackOnceTheListShrinks) {
    auto readAfter = [&](double seconds) {
        clock.advance(seconds);
        return sampler->sample();
    };
    auto setCount = [&](std::int32_t count) {
        table->processes.clear();
        // Memory equals the pid, so the top five of 200 processes are 200 down to 196.
        for (std::int32_t pid = 1; pid <= count; ++pid) table->set(pid, "p", 10, pid);
    };
    setCount(5000);
    readAfter(0);
    setCount(4000);  // a shorter list that still fills half the room: kept for the next reading
    readAfter(3);
    EXPECT_EQ(table->releases, 0);

    setCount(200);
    ProcessSnapshot snapshot = readAfter(3);
    EXPECT_EQ(table->releases, 1);
    EXPECT_EQ(pids(snapshot.memory), (std::vector<std::int32_t>{200, 199, 198, 197, 196}));
    readAfter(3);
    EXPECT_EQ(table->releases, 1);  // nothing more to give back
    // All 200 processes have a share of 0 by now, and the CPU list is cut to five like the memory
    // list.
    EXPECT_EQ(pids(readAfter(3).cpu).size(), 5u);
}

TEST_F(ProcessFixture, SkippedProcessesAndIgnoredIdentifiers) {
    table->set(5, "alive", 10, 500);
    table->processes[6].usage = std::nullopt;  // gone before its usage was read
    // Indexing creates the entry, so 6 is in the table without a usage, while 404 below is listed
    // without any entry. Both count as skipped.
    table->order = std::vector<std::int32_t>{0, -3, 5, 6, 404};
    ProcessSnapshot snapshot = sampler->sample();
    EXPECT_EQ(snapshot.skipped, 2);  // 6 and 404, not 0 or -3
    EXPECT_EQ(pids(snapshot.memory), (std::vector<std::int32_t>{5}));
}

TEST_F(ProcessFixture, NoSharesAcrossAReusedPidTicksGoingBackOrAZeroTimebase) {
    table->set(1, "reused", 500, 0, 1);
    table->set(2, "backwards", 500);
    table->set(3, "steady", 500);
    sampler->sample();
    // The same pid with another start value is another process. Its 600 ticks must not be compared
    // with the 500 of the old one.
    table->set(1, "reused", 600, 0, 2);
    table->set(2, "backwards", 400);
    table->processes[3].usage->userTime = 530;
    clock.advance(3);
    ProcessSnapshot snapshot = sampler->sample();
    EXPECT_EQ(pids(snapshot.cpu), (std::vector<std::int32_t>{3}));
    // 30 ticks are 0.3 s of CPU time, which over 3 s gives 10 %.
    EXPECT_DOUBLE_EQ(*snapshot.cpu[0].cpuPercent, 10.0);
    // The new identity is remembered: the next reading gives it a share.
    table->processes[1].usage->userTime = 630;
    clock.advance(3);
    // Process 1 grew by 30 ticks and leads with 10 %. The other two tie at 0 %, so the lower pid
    // comes first.
    EXPECT_EQ(pids(sampler->sample().cpu), (std::vector<std::int32_t>{1, 2, 3}));

    // With a zero in the timebase, ticks cannot be turned into time. The restarted sampler has no
    // earlier reading and so needs a baseline sample first.
    table->base = {1'000'000'000u, 0u};
    restart(*table);
    sampler->sample();
    // The ticks do grow, so the empty CPU list comes from the timebase. The memory list needs no
    // ticks and stays complete.
    table->processes[3].usage->userTime = 900;
    clock.advance(3);
    snapshot = sampler->sample();
    EXPECT_TRUE(snapshot.cpu.empty());
    EXPECT_EQ(snapshot.memory.size(), 3u);
}

TEST_F(ProcessFixture, AFailedListingGivesEmptyListsAndForgetsThePreviousReading) {
    table->set(1, "one", 100, 10);
    sampler->sample();
    table->listingFails = true;
    clock.advance(3);
    ProcessSnapshot failed = sampler->sample();
    EXPECT_TRUE(failed.cpu.empty());
    EXPECT_TRUE(failed.memory.empty());
    EXPECT_EQ(failed.skipped, 0);

    table->listingFails = false;
    clock.advance(3);
    ProcessSnapshot after = sampler->sample();
    // Process 1 was also in the reading before the failure. It has no share because that reading
    // was forgotten, and this one only starts a new baseline.
    EXPECT_TRUE(after.cpu.empty());
    EXPECT_EQ(after.memory.size(), 1u);
}

TEST_F(ProcessFixture, NamesShortNameWholeElsePathFileNameElsePid) {
    struct Case {
        std::string shortName, path, name;
    };
    // The short name is used whole, even with a slash in it. Otherwise the last part of the path
    // is used, ignoring a slash at the end, and the pid 7 when there is no path either. Names are
    // cleaned first: one made up of control characters becomes empty and so falls back to the
    // path.
    std::vector<Case> cases = {
        {"kworker/0:1-events", "/usr/bin/ignored", "kworker/0:1-events"},
        {"", "/opt/Odd App/bin/odd-app", "odd-app"},
        {"", "/usr/lib/helper/", "helper"},
        {"", "relative-name", "relative-name"},
        {"", "/", "/"},
        {"", "", "7"},
        {"bad\xff\x1b[31m\u202Ename", "", "bad\uFFFD[31mname"},
        {"\x01\x02", "/bin/fallback", "fallback"},
    };
    for (const Case& c : cases) {
        FakeProcessTable one;
        one.set(7, c.shortName, 1);
        one.processes[7].path = c.path;
        // A new sampler for each case, because the clock stands still and an existing one would
        // return its cached rows.
        ProcessSampler fresh(std::make_unique<FakeProcessTable>(one), clock);
        EXPECT_EQ(fresh.sample().memory.at(0).name, c.name) << c.path;
    }
}

TEST(ProcessDeltas, RankingIsStableWithLowerPidFirstOnEqualKeys) {
    auto row = [](std::int32_t pid, std::optional<double> share, std::uint64_t memory) {
        return ProcessRow{{pid, 1}, "p", share, memory};
    };
    std::vector<ProcessRow> rows = {row(9, 5, 100), row(3, 5, 100), row(4, std::nullopt, 300),
                                    row(2, 7, 50),  row(8, 5, 100), row(3, 5, 100)};
    // By share, 7 comes first, then the rows with 5 in pid order: 3, 3, 8. The limit of four cuts
    // off 9.
    EXPECT_EQ(pids(ProcessDeltas::top(rows, 4, true)), (std::vector<std::int32_t>{2, 3, 3, 8}));
    // By memory, 4 leads with 300 although it has no share. A limit above the row count returns
    // all six.
    EXPECT_EQ(pids(ProcessDeltas::top(rows, 10, false)), (std::vector<std::int32_t>{4, 3, 3, 8, 9, 2}));
    EXPECT_TRUE(ProcessDeltas::top(rows, 0, true).empty());
    EXPECT_TRUE(ProcessDeltas::top(rows, -1, false).empty());

    // Duplicates keep their given order.
    rows[1].name = "first";
    rows[5].name = "second";
    auto ranked = ProcessDeltas::top(rows, 3, true);
    EXPECT_EQ(ranked[1].name, "first");
    EXPECT_EQ(ranked[2].name, "second");
}

TEST(ProcessDeltas, SharesAndTheRememberedReading) {
    ProcessDeltas deltas;
    std::vector<ProcessReading> readings = {{{1, 1}, "a", 1000, 10}, {{2, 1}, "b", 1000, 20}};
    // After the readings come the uptime, the two timebase numbers, the length of the lists and
    // the skip count, which is passed through to the snapshot.
    ProcessSnapshot first = deltas.update(readings, 50.0, 1, 1, 5, 3);
    EXPECT_TRUE(first.cpu.empty());
    EXPECT_EQ(first.skipped, 3);
    EXPECT_EQ(deltas.previousTime, 50.0);

    // 1 unit = 1 ns here: 0.5 s of CPU time in 2 s is 25 %. A duplicate identity's later ticks win.
    readings = {{{1, 1}, "a", 500'001'000, 10}, {{2, 1}, "b", 1000, 20}, {{2, 1}, "b", 7000, 20}};
    ProcessSnapshot second = deltas.update(readings, 52.0, 1, 1, 5, 0);
    // Both rows of the repeated identity stay in the list; duplicates are not merged. Only the
    // remembered ticks keep a single value for it.
    ASSERT_EQ(pids(second.cpu), (std::vector<std::int32_t>{1, 2, 2}));
    EXPECT_DOUBLE_EQ(*second.cpu[0].cpuPercent, 25.0);
    EXPECT_EQ(deltas.previous.at(ProcessIdentity{2, 1}), 7000u);

    // No time elapsed: no shares.
    EXPECT_TRUE(deltas.update(readings, 52.0, 1, 1, 5, 0).cpu.empty());
}

TEST(ProcessesOnLinux, SmallProcWithAProcessThatVanished) {
    FakeClock clock;
    ProcessSampler sampler(std::make_unique<LinuxProcessTable>((testing::fixturesRoot() / "proc-small").string()),
                           clock);
    ProcessSnapshot snapshot = sampler.sample();
    EXPECT_EQ(snapshot.skipped, 1);  // 77 is listed but its files are gone
    std::map<std::int32_t, ProcessRow> byPid;
    // The memory list holds at most five rows, so these four processes all fit and the map misses
    // none.
    for (const ProcessRow& row : snapshot.memory) byPid[row.id.pid] = row;
    ASSERT_EQ(byPid.size(), 4u);
    EXPECT_EQ(byPid[1].name, "systemd");
    // The fixture gives memory in units of 1024 bytes, while rows hold bytes.
    EXPECT_EQ(byPid[1].memory, 4300u * 1024);
    EXPECT_EQ(byPid[1].id.start, 12u);
    EXPECT_EQ(byPid[42].name, "kworker/0:1-events");
    EXPECT_EQ(byPid[42].memory, 0u);
    // A process name may contain spaces and parentheses, so it cannot be cut at the first of
    // either.
    EXPECT_EQ(byPid[100].name, "my (odd) app");
    EXPECT_EQ(byPid[101].name, "helper");  // an empty name: the executable's
    EXPECT_EQ(pids(snapshot.memory), (std::vector<std::int32_t>{100, 101, 1, 42}));
}

}  // namespace
}  // namespace vexa
