/*
 * Covers the way from page counts to a memory snapshot. The arithmetic is tested alone first, then
 * the mapping of pressure codes, then the sampler, which reads a fake source whose next reading
 * each test fills in. Page counts, page size and installed memory are required, and without one of
 * them there is no snapshot; swap and pressure may be missing and leave only their own fields
 * absent.
 */
#include <gtest/gtest.h>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeMemorySource.h"
#include "Vexa/MetricsEngine/Samplers/MemoryCalculation.h"
#include "Vexa/MetricsEngine/Samplers/MemorySampler.h"

using namespace vexa;
using vexa::testing::FakeClock;
using vexa::testing::FakeMemorySource;

TEST(MemoryCalculation, ComposesBytesFromPages) {
    // In pages: app is 10 - 2 = 8, cached is 4 + 2 = 6, and used is app 8 + wired 5 + compressed 3
    // = 16. The 2 pages taken off app are counted as cached instead.
    auto c = MemoryCalculation::compose({10, 2, 5, 3, 4, 1}, 4096);
    EXPECT_EQ(c.app, 8u * 4096);
    EXPECT_EQ(c.wired, 5u * 4096);
    EXPECT_EQ(c.compressed, 3u * 4096);
    EXPECT_EQ(c.cached, 6u * 4096);
    EXPECT_EQ(c.free, 1u * 4096);
    EXPECT_EQ(c.used, 16u * 4096);
}

TEST(MemoryCalculation, PurgeableAboveInternalGivesNoAppMemory) {
    // 2 - 10 would wrap around in unsigned arithmetic, so app stops at 0. The 10 pages still count
    // in full as cached.
    auto c = MemoryCalculation::compose({2, 10, 5, 3, 0, 0}, 16384);
    EXPECT_EQ(c.app, 0u);
    EXPECT_EQ(c.used, (5u + 3u) * 16384);
    EXPECT_EQ(c.cached, 10u * 16384);
}

TEST(MemorySampler, MapsOnlyTheThreeKnownPressureCodes) {
    // The codes are single values, not combinable bits: 3 gives no pressure rather than normal
    // plus warning.
    const std::pair<std::int32_t, std::optional<MemoryPressure>> cases[] = {
        {1, MemoryPressure::normal},
        {2, MemoryPressure::warning},
        {4, MemoryPressure::critical},
        {0, std::nullopt},
        {3, std::nullopt},
        {5, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(MemorySampler::pressure(code), expected) << code;
}

namespace {
// Returns a reading with every part set, so a test can take away just the one it is about.
MemoryReading fullReading() {
    MemoryReading r;
    r.pages = VMPageCounts{10, 2, 5, 3, 4, 1};
    r.pageSize = 4096;
    r.memorySize = 1'000'000;
    // Total first, then used.
    r.swap = SwapUsage{2048, 512};
    r.pressureLevel = 4;
    return r;
}
}  // namespace

TEST(MemorySampler, FirstSampleIsAFullSnapshot) {
    FakeClock clock;
    auto source = std::make_unique<FakeMemorySource>();
    // Has to be set before the move, since this test keeps no pointer to the source.
    source->next = fullReading();
    MemorySampler sampler(std::move(source), clock);
    EXPECT_EQ(sampler.metricID(), MetricID::memory);

    auto s = sampler.sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timestamp, clock.now());
    EXPECT_EQ(s->total, 1'000'000u);  // the installed size, not a sum of the categories
    EXPECT_EQ(s->used, 16u * 4096);
    EXPECT_EQ(s->app, 8u * 4096);
    EXPECT_EQ(s->wired, 5u * 4096);
    EXPECT_EQ(s->compressed, 3u * 4096);
    EXPECT_EQ(s->cached, 6u * 4096);
    EXPECT_EQ(s->free, 4096u);
    EXPECT_EQ(s->swapUsed, 512u);
    EXPECT_EQ(s->swapTotal, 2048u);
    EXPECT_EQ(s->pressure, MemoryPressure::critical);
}

TEST(MemorySampler, RequiredPartsMissingGiveNoSnapshot) {
    FakeClock clock;
    auto owned = std::make_unique<FakeMemorySource>();
    FakeMemorySource* source = owned.get();
    MemorySampler sampler(std::move(owned), clock);

    source->next = fullReading();
    source->next.pages.reset();
    EXPECT_FALSE(sampler.sample());
    // Starting again from a full reading means that only one required part is missing in each
    // round.
    source->next = fullReading();
    source->next.pageSize.reset();
    EXPECT_FALSE(sampler.sample());
    source->next = fullReading();
    source->next.memorySize.reset();
    EXPECT_FALSE(sampler.sample());
}

TEST(MemorySampler, OptionalPartsMissingLeaveTheirFieldsAbsent) {
    FakeClock clock;
    auto owned = std::make_unique<FakeMemorySource>();
    FakeMemorySource* source = owned.get();
    MemorySampler sampler(std::move(owned), clock);

    source->next = fullReading();
    source->next.swap.reset();
    // A code without a meaning must end like a missing code, which the second half checks.
    source->next.pressureLevel = 3;
    auto s = sampler.sample();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->swapUsed);
    EXPECT_FALSE(s->swapTotal);
    EXPECT_FALSE(s->pressure);
    EXPECT_EQ(s->used, 16u * 4096);

    source->next.pressureLevel.reset();
    s = sampler.sample();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->pressure);
}
