#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "Tests/Support/SleepingChildren.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/LinuxProcessTable.h"

namespace vexa {
namespace {

TEST(LinuxProcessTable, ListsNumericEntriesOnly) {
    LinuxProcessTable table((testing::fixturesRoot() / "proc-small").string());
    auto pids = table.listAllPids();
    ASSERT_TRUE(pids);
    std::sort(pids->begin(), pids->end());
    EXPECT_EQ(*pids, (std::vector<std::int32_t>{1, 42, 77, 100, 101}));

    testing::TempDir empty;
    EXPECT_FALSE(LinuxProcessTable(empty.path().string()).listAllPids());
}

TEST(LinuxProcessTable, UsageNamesAndPaths) {
    LinuxProcessTable table((testing::fixturesRoot() / "proc-small").string());
    auto systemd = table.usage(1);
    ASSERT_TRUE(systemd);
    EXPECT_EQ(systemd->userTime, 150u);
    EXPECT_EQ(systemd->systemTime, 250u);
    EXPECT_EQ(systemd->startTime, 12u);
    EXPECT_EQ(systemd->footprint, (4200u + 100u) * 1024);
    EXPECT_EQ(table.shortName(1), "systemd");

    auto odd = table.usage(100);  // "(my (odd) app)": fields are counted after the last ')'
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->userTime, 4000u);
    EXPECT_EQ(odd->startTime, 5000u);
    EXPECT_EQ(table.shortName(100), "my (odd) app");
    EXPECT_EQ(table.path(100), "/opt/Odd App/bin/odd-app");
    EXPECT_EQ(table.shortName(101), "");                   // a process may empty its name
    EXPECT_EQ(table.path(101), "/usr/lib/worker/helper");  // no exe link: argv[0]

    EXPECT_EQ(table.usage(42)->footprint, 0u);  // kernel thread
    EXPECT_EQ(table.shortName(42), "kworker/0:1-events");
    EXPECT_EQ(table.path(42), "");

    EXPECT_FALSE(table.usage(77));  // listed, then gone
    EXPECT_FALSE(table.usage(9999));
}

TEST(LinuxProcessTable, StatLinesThatDoNotParse) {
    for (std::string_view stat :
         {"", "12 (name", "12 (a) S 1 2 3", "12 (a) S 1 2 3 4 5 6 7 8 9 10 x 12 13 14 15 16 17 18 19",
          "12 (a) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18"})
        EXPECT_FALSE(LinuxProcessTable::parseStat(stat)) << stat;
    auto usage = LinuxProcessTable::parseStat("12 (a) b) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19");
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->userTime, 11u);
    EXPECT_EQ(usage->systemTime, 12u);
    EXPECT_EQ(usage->startTime, 19u);

    ProcessUsage status;
    EXPECT_FALSE(LinuxProcessTable::parseStatus("garbage", status));
    EXPECT_FALSE(LinuxProcessTable::parseStatm("12 34", 4096, status));
    EXPECT_FALSE(LinuxProcessTable::parseStatm("12 x 3 4 5 6 7", 4096, status));

    // Field 9 holds the flags; PF_KTHREAD (0x200000) marks a kernel thread, which has no memory.
    for (auto [flags, kernelThread] : {std::pair{"2129984", true}, {"4194560", false}, {"0", false}}) {
        const std::string text = std::string("2 (kthreadd) S 0 0 0 0 -1 ") + flags + " 0 0 0 0 0 7 0 0 20 0 1 0 21 0 0";
        auto line = LinuxProcessTable::parseStatLine(text);
        ASSERT_TRUE(line) << flags;
        EXPECT_EQ(line->kernelThread, kernelThread) << flags;
        EXPECT_EQ(line->name, "kthreadd");
        EXPECT_EQ(line->usage.systemTime, 7u);
    }
    EXPECT_FALSE(LinuxProcessTable::parseStatLine("2 (k) S 0 0 0 0 -1 flags 0 0 0 0 0 7 0 0 20 0 1 0 21"));

    EXPECT_EQ(LinuxProcessTable::parseSchedstat("123456789 2048 17\n"), 123456789u);
    EXPECT_EQ(LinuxProcessTable::parseSchedstat("0 0 0\n"), 0u);
    EXPECT_FALSE(LinuxProcessTable::parseSchedstat(""));
    EXPECT_FALSE(LinuxProcessTable::parseSchedstat("x 1 2\n"));

    using Counters = LinuxProcessTable::TaskCounters;
    EXPECT_EQ(LinuxProcessTable::parseLoadAverage("0.41 0.35 0.30 2/171 14504\n"), (Counters{171, 14504}));
    EXPECT_EQ(LinuxProcessTable::parseLoadAverage("0.00 0.00 0.00 1/9 1"), (Counters{9, 1}));
    for (const char* bad : {"", "0.41 0.35 0.30 2/171\n", "0.41 0.35 0.30 171 14504\n", "0.41 0.35 2/171 14504\n",
                            "0.41 0.35 0.30 2/x 14504\n", "0.41 0.35 0.30 2/171 -1\n"})
        EXPECT_FALSE(LinuxProcessTable::parseLoadAverage(bad)) << bad;

    EXPECT_EQ(LinuxProcessTable::statName("12 (a) b) S 1"), "a) b");
    EXPECT_EQ(LinuxProcessTable::statName("12 () S 1"), "");
    EXPECT_FALSE(LinuxProcessTable::statName("12 a) S 1"));
}

// While nothing is swapped out, the footprint is statm's resident − shared pages (the anonymous
// ones) and status is not needed; once swap is in use, status gives RssAnon + VmSwap.
TEST(LinuxProcessTable, FootprintFromStatmUnlessSwapIsInUse) {
    namespace fs = std::filesystem;
    testing::TempDir root;
    fs::copy(testing::fixturesRoot() / "proc-small", root.path(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path proc = root.path() / "proc";
    { std::ofstream(proc / "1" / "statm") << "42000 3300 2250 60 0 5000 0\n"; }
    auto setSwap = [&](int total, int free) {
        std::ofstream(proc / "meminfo") << "MemTotal:       16000000 kB\nSwapTotal: " << total
                                        << " kB\nSwapFree: " << free << " kB\n";
    };
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    LinuxProcessTable table(root.path().string());

    setSwap(0, 0);
    ASSERT_TRUE(table.listAllPids());
    EXPECT_EQ(table.usage(1)->footprint, (3300u - 2250u) * page);
    EXPECT_FALSE(table.usage(101));  // no statm: read as gone, like a process that exited

    setSwap(8000, 7000);
    ASSERT_TRUE(table.listAllPids());
    EXPECT_EQ(table.usage(1)->footprint, (4200u + 100u) * 1024);
    ASSERT_TRUE(table.usage(101));
}

TEST(LinuxProcessTable, NamesComeFromTheProcessWhoseUsageWasRead) {
    namespace fs = std::filesystem;
    testing::TempDir root;
    fs::copy(testing::fixturesRoot() / "proc-small", root.path(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::path folder = root.path() / "proc" / "1";
    LinuxProcessTable table(root.path().string());
    ASSERT_TRUE(table.usage(1));

    // Process 1 exits and a new process takes its pid before its name is read.
    fs::remove_all(folder);
    fs::create_directory(folder);
    fs::copy(root.path() / "proc" / "100" / "stat", folder / "stat");
    fs::copy(root.path() / "proc" / "100" / "status", folder / "status");
    { std::ofstream(folder / "cmdline") << "/usr/bin/intruder"; }
    EXPECT_EQ(table.shortName(1), "systemd");  // read with the usage
    EXPECT_EQ(table.path(1), "");

    // The next sample reads the new process, all of it.
    auto usage = table.usage(1);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->userTime, 4000u);
    EXPECT_EQ(table.shortName(1), "my (odd) app");
    EXPECT_EQ(table.path(1), "/usr/bin/intruder");

    // Names of another pid are read from that pid's own folder.
    EXPECT_EQ(table.shortName(42), "kworker/0:1-events");
    EXPECT_EQ(table.shortName(1), "my (odd) app");
}

// Read afresh (a plain folder keeps nothing), a kernel thread is read from its `stat` alone once a
// reading has seen it; a pid that passes between a kernel thread and a process with memory of its
// own is read as what it holds now.
TEST(LinuxProcessTable, KernelThreadsAreReadWithoutAMemoryFile) {
    namespace fs = std::filesystem;
    testing::TempDir root;
    fs::copy(testing::fixturesRoot() / "proc-small", root.path(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path thread = root.path() / "proc" / "42";
    const std::string kernelThreadStat = [&] {
        std::ifstream file(thread / "stat");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    LinuxProcessTable table(root.path().string());
    for (int reading = 0; reading < 3; ++reading) {
        // Its memory file, which the first reading opens before it knows, is not read after that.
        if (reading == 1) fs::remove(thread / "status");
        ASSERT_TRUE(table.listAllPids());
        auto usage = table.usage(42);
        ASSERT_TRUE(usage) << reading;
        EXPECT_EQ(usage->footprint, 0u);
        EXPECT_EQ(usage->systemTime, 731u);
        EXPECT_EQ(table.shortName(42), "kworker/0:1-events");
    }

    // The pid goes to a process with memory, which needs its memory file to be read.
    fs::copy(root.path() / "proc" / "100" / "stat", thread / "stat", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(table.listAllPids());
    EXPECT_FALSE(table.usage(42));
    fs::copy(root.path() / "proc" / "1" / "status", thread / "status");
    for (int reading = 0; reading < 2; ++reading) {
        ASSERT_TRUE(table.listAllPids());
        auto usage = table.usage(42);
        ASSERT_TRUE(usage) << reading;
        EXPECT_EQ(usage->footprint, (4200u + 100u) * 1024);
        EXPECT_EQ(usage->userTime, 4000u);
        EXPECT_EQ(table.shortName(42), "my (odd) app");
    }

    // And back to a kernel thread, memory file and all.
    { std::ofstream(thread / "stat") << kernelThreadStat; }
    ASSERT_TRUE(table.listAllPids());
    auto usage = table.usage(42);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->footprint, 0u);
    EXPECT_EQ(table.shortName(42), "kworker/0:1-events");
}

TEST(LinuxProcessTable, AProcessThatExitsAfterItsUsageIsReadKeepsTheNameReadWithItButHasNoPath) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    LinuxProcessTable table;
    auto usage = table.usage(child);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(usage);
    EXPECT_FALSE(table.shortName(child).empty());
    EXPECT_EQ(table.path(child), "");
    EXPECT_FALSE(table.usage(child));
}

TEST(LinuxProcessTable, LiveMachine) {
    LinuxProcessTable table;
    EXPECT_EQ(table.timebase().numerator, 1'000'000'000u);
    EXPECT_GT(table.timebase().denominator, 0u);
    auto pids = table.listAllPids();
    ASSERT_TRUE(pids);
    std::int32_t self = ::getpid();
    EXPECT_NE(std::find(pids->begin(), pids->end(), self), pids->end());
    auto usage = table.usage(self);
    ASSERT_TRUE(usage);
    EXPECT_GT(usage->footprint, 0u);
    EXPECT_GT(usage->startTime, 0u);
    EXPECT_FALSE(table.shortName(self).empty());
    EXPECT_FALSE(table.path(self).empty());
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// One listing and a reading of every pid it gave, as the sampler does it: the name, when asked
// for, right after the usage.
std::map<std::int32_t, ProcessUsage> readAll(LinuxProcessTable& table,
                                             std::map<std::int32_t, std::string>* names = nullptr) {
    std::map<std::int32_t, ProcessUsage> usages;
    auto pids = table.listAllPids();
    EXPECT_TRUE(pids);
    for (std::int32_t pid : pids.value_or(std::vector<std::int32_t>{})) {
        if (auto usage = table.usage(pid)) {
            usages[pid] = *usage;
            if (names) (*names)[pid] = table.shortName(pid);
        }
    }
    return usages;
}

// The files of a process are opened once and read again at the next readings; once the process
// is gone its descriptors are closed, whatever the budget allowed.
TEST(LinuxProcessTable, KeepsTheFilesOfLiveProcessesOnly) {
    const std::size_t before = openDescriptors();
    for (auto budget : {LinuxProcessTable::defaultBudget(), LinuxProcessTable::DescriptorBudget{5, 0},
                        LinuxProcessTable::DescriptorBudget{0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "budget " << budget.low << " + " << budget.high);
        {
            // Other processes of the machine come and go meanwhile: the children are what is
            // followed.
            LinuxProcessTable table({}, budget);
            testing::SleepingChildren children(12);
            auto first = readAll(table);
            const std::size_t kept = table.keptDescriptors();
            EXPECT_LE(kept, budget.low + budget.high);
            const bool roomForAll = budget.low + budget.high >= 2 * first.size() + 64;
            for (std::int32_t child : children.pids) {
                if (roomForAll) {
                    EXPECT_TRUE(table.keepsFilesOf(child)) << child;
                }
                if (budget.low + budget.high == 0) {
                    EXPECT_FALSE(table.keepsFilesOf(child)) << child;
                }
            }

            auto second = readAll(table);
            std::size_t newcomers = 0;
            for (const auto& [pid, usage] : second) newcomers += first.contains(pid) ? 0 : 1;
            for (std::int32_t child : children.pids) {
                ASSERT_TRUE(first.contains(child) && second.contains(child)) << child;
                EXPECT_EQ(second[child].startTime, first[child].startTime);
                EXPECT_GT(second[child].footprint, 0u);
                EXPECT_FALSE(table.shortName(child).empty());
            }
            // Nothing is opened twice: only processes that were not there before take more.
            EXPECT_LE(table.keptDescriptors(), std::min(kept + 2 * newcomers, budget.low + budget.high));

            children.end();
            for (std::int32_t child : children.ended) EXPECT_FALSE(table.usage(child)) << child;
            readAll(table);
            for (std::int32_t child : children.ended) EXPECT_FALSE(table.keepsFilesOf(child)) << child;
            EXPECT_LE(table.keptDescriptors(), budget.low + budget.high);
        }
        EXPECT_EQ(openDescriptors(), before);
    }
}

// A listing may be the last one again only while no process was made or reaped: processes
// started after a reading of every process are in the next listing, and reaped ones are not.
TEST(LinuxProcessTable, ListingsFollowProcessesMadeAndReaped) {
    LinuxProcessTable table;
    readAll(table);
    readAll(table);
    testing::SleepingChildren children(3);
    auto listed = table.listAllPids().value_or(std::vector<std::int32_t>{});
    for (std::int32_t child : children.pids)
        EXPECT_NE(std::find(listed.begin(), listed.end(), child), listed.end()) << child;
    for (std::int32_t pid : listed) table.usage(pid);

    children.end();
    listed = table.listAllPids().value_or(std::vector<std::int32_t>{});
    for (std::int32_t child : children.ended)
        EXPECT_EQ(std::find(listed.begin(), listed.end(), child), listed.end()) << child;
    readAll(table);
    EXPECT_FALSE(listed.empty());
    EXPECT_NE(std::find(listed.begin(), listed.end(), ::getpid()), listed.end());
}

// A kept descriptor gives the kernel's figures of now, not those of when it was opened.
TEST(LinuxProcessTable, KeptFilesReadTheirTextAfresh) {
    LinuxProcessTable table;
    const std::int32_t self = ::getpid();
    ASSERT_TRUE(table.listAllPids());
    auto first = table.usage(self);
    ASSERT_TRUE(first);
    const std::size_t kept = table.keptDescriptors();
    EXPECT_EQ(kept, 2u);

    // Spin until the kernel has counted more CPU time, and grow the anonymous memory.
    std::vector<char> grown(64 << 20, 1);
    ProcessUsage later;
    for (int i = 0; i < 200; ++i) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < until) {
        }
        later = table.usage(self).value();
        if (later.userTime + later.systemTime > first->userTime + first->systemTime) break;
    }
    EXPECT_GT(later.userTime + later.systemTime, first->userTime + first->systemTime);
    EXPECT_GE(later.footprint, first->footprint + grown.size() / 2);
    EXPECT_EQ(later.startTime, first->startTime);
    EXPECT_EQ(table.keptDescriptors(), kept);
}

// Kernel threads keep `schedstat`; what the table gives for them at every reading lies between
// what their own `stat` said just before and just after it, and is exactly that for a thread that
// did not run meanwhile (its name, once the name held since the reading before). Threads whose
// figures changed since the second reading (the last that reads every `stat`) are what shows a
// table that kept old ones: the readings go on until a few have been seen. Those keep their
// `stat` as well from the reading that saw them run; the others keep one descriptor.
TEST(LinuxProcessTable, KernelThreadsAreFollowedByTheirRunTime) {
    using Line = std::pair<ProcessUsage, std::string>;
    auto statOf = [](std::int32_t pid) -> std::optional<Line> {
        std::string text;
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        if (!std::getline(file, text)) return std::nullopt;
        auto line = LinuxProcessTable::parseStatLine(text);
        if (!line || !line->kernelThread) return std::nullopt;
        return Line{line->usage, std::string(line->name)};
    };
    auto ticks = [](const ProcessUsage& usage) { return usage.userTime + usage.systemTime; };
    LinuxProcessTable table;
    readAll(table);
    std::map<std::int32_t, Line> first;
    std::map<std::int32_t, std::string> names;
    for (const auto& [pid, usage] : readAll(table, &names))
        if (statOf(pid)) first[pid] = Line{usage, names[pid]};
    if (first.empty()) GTEST_SKIP() << "no kernel threads to be seen here";
    const auto budget = LinuxProcessTable::defaultBudget();
    const bool roomy = budget.low + budget.high >= table.keptDescriptors() + first.size() + 64;
    for (const auto& [pid, line] : first) {
        if (table.keepsFilesOf(pid)) {
            EXPECT_EQ(table.keptDescriptorsOf(pid), 1u) << pid;
        }
    }

    std::size_t changed = 0;
    std::map<std::int32_t, Line> lastBefore;
    for (int reading = 1; reading <= 60 && (reading <= 4 || changed < 3); ++reading) {
        SCOPED_TRACE(::testing::Message() << "reading " << reading);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::map<std::int32_t, Line> before, after;
        for (const auto& [pid, line] : first)
            if (auto now = statOf(pid)) before[pid] = *now;
        auto usages = readAll(table, &names);
        for (const auto& [pid, line] : first)
            if (auto now = statOf(pid)) after[pid] = *now;
        for (const auto& [pid, was] : before) {
            if (!after.contains(pid) || !usages.contains(pid)) continue;  // it ended meanwhile
            const ProcessUsage& usage = usages[pid];
            const Line& now = after[pid];
            if (now.first.startTime != first[pid].first.startTime) continue;
            EXPECT_TRUE(table.keepsFilesOf(pid)) << pid;
            // Its times come from its run time, as `schedstat`'s do; its name does not (below).
            const bool ranBefore = ticks(was.first) != ticks(first[pid].first);
            if (roomy && ranBefore) {
                EXPECT_EQ(table.keptDescriptorsOf(pid), 2u) << pid;
            }
            EXPECT_LE(table.keptDescriptorsOf(pid), 2u) << pid;
            EXPECT_EQ(usage.startTime, now.first.startTime) << pid;
            EXPECT_EQ(usage.footprint, 0u) << pid;
            EXPECT_GE(ticks(usage), ticks(was.first)) << pid;
            EXPECT_LE(ticks(usage), ticks(now.first)) << pid;
            if (ticks(was.first) != ticks(now.first) || was.second != now.second) continue;
            EXPECT_EQ(ticks(usage), ticks(now.first)) << pid;
            // A run is added to the run time when the thread sleeps or at the scheduler's tick,
            // while a worker's name changes as it takes up work: for a moment the name may be new
            // and the run time not yet, and the table sees the name at the next reading. A name
            // that held since the reading before began is the one given.
            const auto earlier = lastBefore.find(pid);
            if (earlier != lastBefore.end() && earlier->second.second == now.second) {
                EXPECT_EQ(names[pid], now.second) << pid;
            }
            if (ticks(now.first) != ticks(first[pid].first) || now.second != first[pid].second) ++changed;
        }
        lastBefore = std::move(before);
    }
    if (changed == 0) GTEST_SKIP() << "no kernel thread ran in three seconds";
}

}  // namespace
}  // namespace vexa
