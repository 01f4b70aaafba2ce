/*
 * Checks how CPUSampler turns running tick counters into usage shares and how it assigns
 * processors to performance and efficiency clusters. A sample needs an earlier reading as its
 * base, so the tests sample once, change the scripted counters and sample again. Rig builds a
 * sampler over scripted sources and keeps pointers to those a test changes between samples. Later
 * tests cover the cluster sources and their fallback, then the Linux sources on fixture folders,
 * and finally a one-off reading through Scheduler on a manual queue.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeSystemAccess.h"
#include "Tests/Support/ManualQueue.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/MetricsEngine/Samplers/CPUSampler.h"
#include "Vexa/MetricsEngine/Scheduler.h"
#include "Vexa/Platform/Linux/LinuxCPUSources.h"
#include "Vexa/Platform/Linux/LinuxSystemAccess.h"

using namespace vexa;
using vexa::testing::FakeClock;
using vexa::testing::FakeSystemAccess;
using vexa::testing::fixturesRoot;
using vexa::testing::ManualMainPoster;
using vexa::testing::ManualQueue;

namespace {

/// Hands out whatever reading the test put next; no reading means the read fails.
class ScriptedTicks final : public ProcessorLoadSource {
public:
    // A read does not use the value up. Sampling twice without setting a new one gives counters
    // that stand still, which several cluster tests use to get a snapshot cheaply.
    std::optional<ProcessorLoadInfo> next;
    bool read(ProcessorLoadInfo& info) override {
        if (!next) return false;
        info = *next;
        return true;
    }
};

class ScriptedLoads final : public LoadAverageSource {
public:
    // The number of averages reported as filled in. The values are written even when this is -1 or
    // 2, so the sampler has to judge by the return value and not by the array.
    int result = 3;
    std::array<double, 3> values{1.5, 1.0, 0.5};
    int read(std::array<double, 3>& averages) override {
        averages = values;
        return result;
    }
};

class ScriptedTopology final : public CPUTopologySource {
public:
    // An empty outer optional is a registry without an answer; an empty inner one is an entry
    // whose properties could not be read.
    std::optional<std::vector<std::optional<RegistryProperties>>> entries;
    std::optional<std::vector<std::optional<RegistryProperties>>> processorEntries() override { return entries; }
};

// Packs the ticks as the sampler expects them: four words per processor in the order user, system,
// idle, nice, so two processors make eight words. Without processor numbers, clusters are assigned
// by position in the list.
ProcessorLoadInfo load(const std::vector<CPUTicks>& processors, std::vector<std::int32_t> numbers = {}) {
    ProcessorLoadInfo info;
    info.processorCount = static_cast<std::uint32_t>(processors.size());
    for (const auto& t : processors) info.words.insert(info.words.end(), {t.user, t.system, t.idle, t.nice});
    info.processorNumbers = std::move(numbers);
    return info;
}

// Both values take any registry type, so tests can also build entries with an id or type of the
// wrong kind.
RegistryProperties processorEntry(RegistryValue id, RegistryValue type) {
    return {{"logical-cpu-id", std::move(id)}, {"cluster-type", std::move(type)}};
}

// Copies by the length of the view, so a zero byte inside it is kept if the view was built with an
// explicit length.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Must outlive the sampler it makes, which is handed its clock. The two pointers are null until
// make() runs and lead into the sampler, so they are valid only while that sampler exists; another
// make() points them at the new one.
struct Rig {
    FakeClock clock;
    FakeSystemAccess system;
    ScriptedTicks* ticks = nullptr;
    ScriptedLoads* loads = nullptr;

    std::unique_ptr<CPUSampler> make(std::optional<std::vector<std::optional<RegistryProperties>>> entries = {}) {
        CPUSamplerSources sources;
        auto scriptedTicks = std::make_unique<ScriptedTicks>();
        auto scriptedLoads = std::make_unique<ScriptedLoads>();
        auto topology = std::make_unique<ScriptedTopology>();
        // Taken before the moves below, which leave these unique_ptrs null.
        ticks = scriptedTicks.get();
        loads = scriptedLoads.get();
        topology->entries = std::move(entries);
        sources.ticks = std::move(scriptedTicks);
        sources.loadAverages = std::move(scriptedLoads);
        sources.topology = std::move(topology);
        // The sampler gets a copy of the system, so controls have to be set on the rig before
        // make(); later changes do not reach it.
        sources.system = std::make_unique<FakeSystemAccess>(system);
        return std::make_unique<CPUSampler>(std::move(sources), clock);
    }
};

}  // namespace

TEST(CPUSampler, FirstSampleIsNoneAndTheSecondMeasuresTheTicksBetween) {
    Rig rig;
    auto sampler = rig.make();
    rig.ticks->next = load({{100, 100, 100, 100}, {50, 50, 50, 50}});
    EXPECT_FALSE(sampler->sample().has_value());

    // Processor 0: user 30 + nice 10, system 20, idle 40 of 100 ticks; processor 1 only idled.
    rig.ticks->next = load({{130, 120, 140, 110}, {50, 50, 150, 50}});
    rig.clock.advance(1.0);
    auto snapshot = sampler->sample();
    ASSERT_TRUE(snapshot.has_value());
    // Shares are worked out per processor and then averaged. Processor 0 has 0.4 user, 0.2 system
    // and 0.4 idle, processor 1 has 0, 0 and 1, so the means are 0.2, 0.1 and 0.7. Per-core usage
    // is user plus system: 0.6 and 0.
    EXPECT_DOUBLE_EQ(snapshot->user, 0.2);
    EXPECT_DOUBLE_EQ(snapshot->system, 0.1);
    EXPECT_DOUBLE_EQ(snapshot->idle, 0.7);
    EXPECT_DOUBLE_EQ(snapshot->totalUsage, 0.3);
    ASSERT_EQ(snapshot->perCoreUsage.size(), 2u);
    EXPECT_DOUBLE_EQ(snapshot->perCoreUsage[0], 0.6);
    EXPECT_DOUBLE_EQ(snapshot->perCoreUsage[1], 0.0);
    EXPECT_EQ(snapshot->loadAverage, (std::vector<double>{1.5, 1.0, 0.5}));
    // With neither registry entries nor per-level counts there is still one cluster value per
    // processor.
    EXPECT_EQ(snapshot->clusters, (std::vector<CPUCluster>{CPUCluster::unknown, CPUCluster::unknown}));
    EXPECT_EQ(snapshot->clusterMappingMethod, "unknown");
    EXPECT_EQ(snapshot->timestamp, rig.clock.now());
    EXPECT_EQ(sampler->metricID(), MetricID::cpu);
}

TEST(CPUSampler, CounterArithmeticEdgeCases) {
    constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* name;
        CPUTicks before;
        CPUTicks after;
        double user, system, idle;
    };
    // Differences are taken modulo 2^32, so a wrapped counter still gives the right distance: from
    // top - 15 to 16 is 32 ticks, against 32 idle, hence 0.5. With all four wrapped the steps are
    // 2, 1, 3 and 2, that is 4 user with nice, 1 system and 3 idle of 8. When nothing moved the
    // total is 0, and the processor counts as idle instead of dividing by zero.
    const std::vector<Case> cases = {
        {"counters that did not move are idle", {7, 7, 7, 7}, {7, 7, 7, 7}, 0, 0, 1},
        {"a user counter that wrapped", {top - 15, 0, 0, 0}, {16, 0, 32, 0}, 0.5, 0, 0.5},
        {"every counter wrapped", {top, top, top, top}, {1, 0, 2, 1}, 0.5, 0.125, 0.375},
        {"nice counts as user time", {0, 0, 0, 0}, {0, 0, 50, 50}, 0.5, 0, 0.5},
    };
    for (const auto& c : cases) {
        // A new rig per case keeps the counters of one case from becoming the base of the next.
        Rig rig;
        auto sampler = rig.make();
        rig.ticks->next = load({c.before});
        ASSERT_FALSE(sampler->sample().has_value());
        rig.ticks->next = load({c.after});
        auto snapshot = sampler->sample();
        ASSERT_TRUE(snapshot.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(snapshot->user, c.user) << c.name;
        EXPECT_DOUBLE_EQ(snapshot->system, c.system) << c.name;
        EXPECT_DOUBLE_EQ(snapshot->idle, c.idle) << c.name;
        EXPECT_DOUBLE_EQ(snapshot->totalUsage, c.user + c.system) << c.name;
    }
}

TEST(CPUSampler, AFullyBusyMachineReadsAtMostOne) {
    // Three busy processors whose user and system shares, averaged apart, add up to a hair
    // above 1 in floating point.
    Rig rig;
    auto sampler = rig.make();
    rig.ticks->next = load({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    ASSERT_FALSE(sampler->sample().has_value());
    rig.ticks->next = load({{5, 7, 0, 0}, {6, 6, 0, 0}, {5, 7, 0, 0}});
    auto snapshot = sampler->sample();
    ASSERT_TRUE(snapshot.has_value());
    // The exact comparison is needed beside the next one, because EXPECT_DOUBLE_EQ tolerates a few
    // units in the last place and would accept a value slightly above 1.
    EXPECT_LE(snapshot->totalUsage, 1.0);
    EXPECT_DOUBLE_EQ(snapshot->totalUsage, 1.0);
    for (double usage : snapshot->perCoreUsage) EXPECT_EQ(usage, 1.0);
}

TEST(CPUSampler, AChangedSetOfProcessorsGivesNoneOnceThenMeasuresAgain) {
    struct Case {
        const char* name;
        ProcessorLoadInfo changed;
        ProcessorLoadInfo next;
    };
    // The base has processors 0 and 1. The first case changes the count; the second keeps two
    // processors but swaps number 1 for 2, so comparing counts alone would subtract the counters
    // of different processors.
    const std::vector<Case> cases = {
        {"a processor came online", load({{0, 0, 10, 0}, {0, 0, 10, 0}, {0, 0, 10, 0}}),
         load({{10, 0, 20, 0}, {10, 0, 20, 0}, {10, 0, 20, 0}})},
        {"another processor with the same count", load({{0, 0, 10, 0}, {0, 0, 10, 0}}, {0, 2}),
         load({{10, 0, 20, 0}, {10, 0, 20, 0}}, {0, 2})},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto sampler = rig.make();
        rig.ticks->next = load({{0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 1});
        EXPECT_FALSE(sampler->sample().has_value());
        rig.ticks->next = c.changed;
        EXPECT_FALSE(sampler->sample().has_value()) << c.name;
        rig.ticks->next = c.next;
        auto snapshot = sampler->sample();
        ASSERT_TRUE(snapshot.has_value()) << c.name;
        // The changed reading gave no snapshot but did become the base: 10 user and 10 idle ticks
        // since then make 0.5. Measured from the zeros before it, the share would be 10 of 30.
        EXPECT_DOUBLE_EQ(snapshot->user, 0.5) << c.name;
    }
}

TEST(CPUSampler, ASampleThatGivesUpStillBecomesTheBaseOnlyIfItReadTheCounters) {
    Rig rig;
    auto sampler = rig.make();
    rig.ticks->next = load({{0, 0, 0, 0}});
    EXPECT_FALSE(sampler->sample().has_value());

    // The load averages fail after the counters were read: those counters are the next base.
    rig.ticks->next = load({{100, 0, 0, 0}});
    rig.loads->result = -1;
    EXPECT_FALSE(sampler->sample().has_value());
    rig.loads->result = 3;
    rig.ticks->next = load({{100, 0, 100, 0}});
    auto snapshot = sampler->sample();
    ASSERT_TRUE(snapshot.has_value());
    // Since the failed sample only idle moved, by 100. Against the first reading it would be 100
    // user and 100 idle, and this would read 0.5.
    EXPECT_DOUBLE_EQ(snapshot->idle, 1.0);

    // A failed read and a reading with too few words are no base.
    rig.ticks->next.reset();
    EXPECT_FALSE(sampler->sample().has_value());
    auto shortReading = load({{500, 0, 500, 0}, {0, 0, 0, 0}});
    // Two processors need eight words. With seven the reading is rejected before any counter of it
    // is used.
    shortReading.words.resize(7);
    rig.ticks->next = shortReading;
    EXPECT_FALSE(sampler->sample().has_value());
    rig.ticks->next = load({{200, 0, 100, 0}});
    snapshot = sampler->sample();
    ASSERT_TRUE(snapshot.has_value());
    // The base is still {100, 0, 100, 0} from the last good sample, so 100 user ticks and no idle
    // ones have passed.
    EXPECT_DOUBLE_EQ(snapshot->user, 1.0);

    // Fewer than three load averages is a failure too, and no processors is no reading.
    rig.loads->result = 2;
    rig.ticks->next = load({{300, 0, 100, 0}});
    EXPECT_FALSE(sampler->sample().has_value());
    rig.loads->result = 3;
    rig.ticks->next = load({});
    EXPECT_FALSE(sampler->sample().has_value());
    // The second call compares two equal readings without processors, which must not yield a
    // snapshot averaged over nothing.
    EXPECT_FALSE(sampler->sample().has_value());
}

TEST(CPUSampler, RegistryEntriesNameTheClusters) {
    Rig rig;
    // The type may be text or bytes, where a closing zero byte does no harm, and the id may be an
    // integer or a double such as 3.0. The remaining entries are each unusable for a different
    // reason and do not disturb the good ones.
    std::vector<std::optional<RegistryProperties>> entries = {
        processorEntry(std::int64_t{0}, std::string("P-cluster")),
        processorEntry(std::int64_t{1}, bytes(std::string_view("E\0", 2))),
        processorEntry(3.0, std::string("E")),
        processorEntry(std::string("2"), std::string("P")),       // id not a number
        processorEntry(std::int64_t{2}, std::string("S")),        // unknown type
        processorEntry(std::int64_t{2}, bytes("\xC3\x28")),       // not UTF-8
        processorEntry(std::int64_t{2}, true),                    // neither text nor bytes
        RegistryProperties{{"logical-cpu-id", std::int64_t{2}}},  // no type
        std::nullopt,                                             // properties unreadable
    };
    // These counts would give two efficiency and then two performance processors. They are set to
    // show that usable registry entries take precedence.
    rig.system.setControl<std::int32_t>("hw.perflevel0.logicalcpu", 2);
    rig.system.setControl<std::int32_t>("hw.perflevel1.logicalcpu", 2);
    auto sampler = rig.make(entries);
    // The mapping can be asked for before the first sample.
    EXPECT_EQ(sampler->topology().method, "IODeviceTree logical-cpu-id/cluster-type");

    rig.ticks->next = load({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    sampler->sample();
    auto snapshot = sampler->sample();
    ASSERT_TRUE(snapshot.has_value());
    // Processor 2 is unknown because its entries were all rejected, and processor 4 because no
    // entry names it.
    EXPECT_EQ(snapshot->clusters,
              (std::vector<CPUCluster>{CPUCluster::performance, CPUCluster::efficiency, CPUCluster::unknown,
                                       CPUCluster::efficiency, CPUCluster::unknown}));
    EXPECT_EQ(snapshot->clusterMappingMethod, "IODeviceTree logical-cpu-id/cluster-type");
}

TEST(CPUSampler, ClustersFollowProcessorNumbersAcrossOfflineGaps) {
    Rig rig;
    auto sampler = rig.make(std::vector<std::optional<RegistryProperties>>{
        processorEntry(std::int64_t{0}, std::string("P")), processorEntry(std::int64_t{1}, std::string("P")),
        processorEntry(std::int64_t{2}, std::string("E")), processorEntry(std::int64_t{3}, std::string("E"))});
    // Number 2 is offline, so four entries are known but three processors report. The snapshot has
    // one cluster per reporting processor, not one per entry.
    rig.ticks->next = load({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 1, 3});
    sampler->sample();
    auto snapshot = sampler->sample();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->clusters,
              (std::vector<CPUCluster>{CPUCluster::performance, CPUCluster::performance, CPUCluster::efficiency}));
}

TEST(CPUSampler, WithoutUsableRegistryEntriesThePerLevelCountsAreTheFallback) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> performance;
        std::optional<std::int32_t> efficiency;
        bool registryWithUselessEntry;
        std::vector<CPUCluster> expected;
        std::string method;
    };
    const auto E = CPUCluster::efficiency;
    const auto P = CPUCluster::performance;
    const auto U = CPUCluster::unknown;
    // Level 0 counts the performance processors and level 1 the efficiency ones, but the
    // efficiency processors get the lowest numbers: 6 and 2 give two E followed by six P. Both
    // counts must be there and above zero, otherwise all eight processors stay unknown.
    const std::vector<Case> cases = {
        {"four and four", 4, 4, false, {E, E, E, E, P, P, P, P}, "perflevel fallback: E IDs first (assumed)"},
        {"entries that do not qualify",
         6,
         2,
         true,
         {E, E, P, P, P, P, P, P},
         "perflevel fallback: E IDs first (assumed)"},
        {"second level missing", 4, std::nullopt, false, {U, U, U, U, U, U, U, U}, "unknown"},
        {"first level missing", std::nullopt, 4, false, {U, U, U, U, U, U, U, U}, "unknown"},
        {"a level of zero", 8, 0, false, {U, U, U, U, U, U, U, U}, "unknown"},
        {"a negative level", -4, 4, false, {U, U, U, U, U, U, U, U}, "unknown"},
    };
    for (const auto& c : cases) {
        Rig rig;
        if (c.performance) rig.system.setControl("hw.perflevel0.logicalcpu", *c.performance);
        if (c.efficiency) rig.system.setControl("hw.perflevel1.logicalcpu", *c.efficiency);
        std::optional<std::vector<std::optional<RegistryProperties>>> entries;
        // An entry whose id is text does not qualify, so a registry that answers with nothing
        // usable still leads to the fallback.
        if (c.registryWithUselessEntry) {
            entries =
                std::vector<std::optional<RegistryProperties>>{processorEntry(std::string("zero"), std::string("E"))};
        }
        auto sampler = rig.make(entries);
        // Eight processors with equal counters, matching the eight clusters expected in each case.
        rig.ticks->next = load(std::vector<CPUTicks>(8));
        sampler->sample();
        auto snapshot = sampler->sample();
        ASSERT_TRUE(snapshot.has_value()) << c.name;
        EXPECT_EQ(snapshot->clusters, c.expected) << c.name;
        EXPECT_EQ(snapshot->clusterMappingMethod, c.method) << c.name;
    }
}

TEST(CPUSampler, ReadsAHybridMachineThroughItsLinuxSources) {
    auto root = fixturesRoot() / "cpu-hybrid";
    CPUSamplerSources sources;
    sources.ticks = std::make_unique<LinuxProcessorLoadSource>(root);
    // Scripted, so the test does not depend on the load of the machine that runs it.
    sources.loadAverages = std::make_unique<ScriptedLoads>();
    sources.topology = std::make_unique<LinuxCPUTopologySource>(root);
    sources.system = std::make_unique<LinuxSystemAccess>();
    FakeClock clock;
    CPUSampler sampler(std::move(sources), clock);
    EXPECT_FALSE(sampler.sample().has_value());
    auto snapshot = sampler.sample();
    ASSERT_TRUE(snapshot.has_value());
    // The fixture's counters are the same at both samples, and no movement reads as fully idle.
    EXPECT_DOUBLE_EQ(snapshot->idle, 1.0);
    EXPECT_EQ(snapshot->clusters, (std::vector<CPUCluster>{CPUCluster::performance, CPUCluster::performance,
                                                           CPUCluster::efficiency, CPUCluster::efficiency}));
    EXPECT_EQ(snapshot->clusterMappingMethod, "IODeviceTree logical-cpu-id/cluster-type");

    // Without the hybrid lists, and with no per-level counts on Linux, nothing is known.
    CPUSamplerSources plain;
    plain.topology = std::make_unique<LinuxCPUTopologySource>(fixturesRoot() / "cpu-stat");
    plain.system = std::make_unique<LinuxSystemAccess>();
    EXPECT_EQ(CPUSampler(std::move(plain), clock).topology().method, "unknown");
}

TEST(CPUSampler, ReadOnceMeasuresTheLoadOfTheSecondBetweenItsSamples) {
    // Every processor spends a quarter of each second in user mode, so the reading is a quarter
    // busy only if its two samples really lie a second apart on the queue's time.
    auto clock = std::make_shared<FakeClock>();
    auto queue = std::make_shared<ManualQueue>(clock.get());
    auto poster = std::make_shared<ManualMainPoster>();
    class ClockTicks final : public ProcessorLoadSource {
    public:
        explicit ClockTicks(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}
        bool read(ProcessorLoadInfo& info) override {
            // Counts 100 ticks per second of uptime, a quarter of them user and the rest idle.
            // Over one second that is 25 of 100; two samples at the same instant would show no
            // movement and read as 0.
            auto ticks = static_cast<std::uint32_t>(clock_->uptime() * 100);
            info = load({{ticks / 4, 0, ticks - ticks / 4, 0}, {ticks / 4, 0, ticks - ticks / 4, 0}});
            return true;
        }

    private:
        std::shared_ptr<FakeClock> clock_;
    };
    SamplerFactory factory;
    // Topology and system are left unset as well, so the sampler has to deliver usage without any
    // cluster source.
    factory.cpu = [clock] {
        CPUSamplerSources sources;
        sources.ticks = std::make_unique<ClockTicks>(clock);
        sources.loadAverages = std::make_unique<ScriptedLoads>();
        return std::make_unique<CPUSampler>(std::move(sources), *clock);
    };
    Scheduler scheduler(
        1.0, {MetricID::cpu}, [](MetricsFrame) {}, SchedulerEnvironment{queue, poster, clock, factory});

    std::optional<MetricsFrame> result;
    scheduler.readOnce(MetricID::cpu, {}, [&](std::optional<MetricsFrame> frame) { result = std::move(frame); });
    // The order matters: the first sample runs now, advancing the queue by a second moves the
    // shared clock and lets the second one run, and draining the poster delivers the frame to the
    // callback. Before that, result is still empty.
    queue->runUntilIdle();
    queue->advance(1.0);
    poster->drain();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->cpu.has_value());
    // The tolerance allows for the whole-number division of ticks by 4, which can shift the user
    // count by a tick.
    EXPECT_NEAR(result->cpu->totalUsage, 0.25, 0.01);
}
