/*
 * Reads this machine's real sources, so the checks are on presence, ranges and relations between
 * values. One test takes two frames from one SamplingState, the other two samples from one
 * CPUSampler. The order matters, because CPU usage is worked out between two readings and the
 * first has nothing to compare with.
 */
#include <gtest/gtest.h>

#include "Tests/Support/ManualQueue.h"
#include "Vexa/App/LiveSampling.h"
#include "Vexa/MetricsEngine/SamplingState.h"

namespace vexa {
namespace {

// False for NaN too, since both comparisons fail.
bool isFraction(double value) { return value >= 0 && value <= 1; }

// Every domain read from this machine's own sources: the frames must come, and what they say
// must be plausible. No exact values: they are the machine's.
TEST(LiveSampling, EveryDomainDeliversSaneFrames) {
    const MetricIDSet everything = {MetricID::cpu,     MetricID::memory, MetricID::network,  MetricID::disk,
                                    MetricID::battery, MetricID::gpu,    MetricID::processes};
    // The shared pointer is built on an empty owner, so it points at the system clock without
    // owning it and won't delete it.
    SamplingState state(defaultSamplerFactory(),
                        std::shared_ptr<const Clock>(std::shared_ptr<void>(), &Clock::system()));
    testing::ManualQueue queue;

    MetricsFrame first = state.sample(everything, queue);
    EXPECT_FALSE(first.cpu.has_value());  // needs two readings
    ASSERT_TRUE(first.memory);
    EXPECT_GT(first.memory->total, 0u);
    EXPECT_LE(first.memory->used, first.memory->total);
    ASSERT_TRUE(first.disk);
    EXPECT_TRUE(first.disk->startupVolume().has_value());
    ASSERT_TRUE(first.processes);
    // CPU shares of processes need an earlier reading as well, while memory is a level that one
    // reading gives.
    EXPECT_TRUE(first.processes->cpu.empty());
    EXPECT_FALSE(first.processes->memory.empty());
    EXPECT_LE(first.processes->memory.size(), 5u);
    EXPECT_GE(first.processes->skipped, 0);
    for (const ProcessRow& row : first.processes->memory) EXPECT_FALSE(row.name.empty());

    // A machine without a battery says so; one with a battery gives a charge in range.
    if (first.battery && first.battery->percent) {
        EXPECT_GE(*first.battery->percent, 0);
        EXPECT_LE(*first.battery->percent, 100);
    }
    if (first.gpu) {
        for (const GPUAccelerator& accelerator : first.gpu->accelerators) {
            EXPECT_FALSE(accelerator.name.empty());
            // A missing utilization counts as 0 and passes; a reported one must be in range.
            EXPECT_TRUE(isFraction(accelerator.deviceUtilization.value_or(0)));
        }
    }

    // Must come from the same state, which holds the first reading that CPU usage is measured
    // against.
    MetricsFrame second = state.sample(everything, queue);
    ASSERT_TRUE(second.cpu);
    EXPECT_TRUE(isFraction(second.cpu->totalUsage));
    EXPECT_FALSE(second.cpu->perCoreUsage.empty());
    for (double usage : second.cpu->perCoreUsage) EXPECT_TRUE(isFraction(usage));
    ASSERT_TRUE(second.network);
    ASSERT_TRUE(second.processes);
    EXPECT_GE(second.timestamp, second.cpu->timestamp);
    EXPECT_GE(second.timestamp, second.memory->timestamp);
}

TEST(CPUSamplerLive, SamplesThisMachine) {
    CPUSampler sampler(liveCPUSamplerSources(), Clock::system());
    EXPECT_FALSE(sampler.sample().has_value());
    auto snapshot = sampler.sample();
    ASSERT_TRUE(snapshot.has_value());
    for (double share : {snapshot->user, snapshot->system, snapshot->idle, snapshot->totalUsage}) {
        EXPECT_GE(share, 0.0);
        EXPECT_LE(share, 1.0 + 1e-9);
    }
    // Total usage is everything but idle: with idle at 0.7 it must be 0.3, give or take rounding.
    EXPECT_NEAR(snapshot->idle + snapshot->totalUsage, 1.0, 1e-9);
    EXPECT_FALSE(snapshot->perCoreUsage.empty());
    // One cluster entry for each core, so the two lists have the same length.
    EXPECT_EQ(snapshot->clusters.size(), snapshot->perCoreUsage.size());
    ASSERT_EQ(snapshot->loadAverage.size(), 3u);
    for (double average : snapshot->loadAverage) EXPECT_GE(average, 0.0);
    EXPECT_TRUE(snapshot->clusterMappingMethod == "IODeviceTree logical-cpu-id/cluster-type" ||
                snapshot->clusterMappingMethod == "unknown");
}

}  // namespace
}  // namespace vexa
