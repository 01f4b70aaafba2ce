/*
 * Checks how interface byte counters become rates, totals, session counts and a choice of primary
 * interface. The first group hands two made-up readings to the pure calculation,
 * NetworkCalculation::snapshot, so a result depends on its arguments alone. The second runs a
 * NetworkSampler over a fake source and a fake clock, where the result also depends on what
 * earlier samples left behind: the last good counters and their time, the session counts and the
 * cached primary name. Those tests therefore take a baseline sample, change the counters or the
 * clock, and sample again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeNetworkSource.h"
#include "Vexa/MetricsEngine/Samplers/NetworkCalculation.h"
#include "Vexa/MetricsEngine/Samplers/NetworkSampler.h"

using namespace vexa;
using vexa::testing::FakeClock;
using vexa::testing::FakeNetworkSource;

namespace {

const Date kDate = dateFromSecondsSince1970(1'700'000'000.0);

InterfaceCounters up(std::string name, std::uint64_t in, std::uint64_t out) { return {std::move(name), in, out, true}; }
InterfaceCounters down(std::string name, std::uint64_t in, std::uint64_t out) {
    return {std::move(name), in, out, false};
}

}  // namespace

TEST(NetworkCalculation, PrefersThePrimaryInterfaceWhenItIsUp) {
    // Between the readings en1 moves 16,000 bytes and en0 only 100, so a choice by traffic would
    // give en1. The named primary still wins while it is up.
    std::vector<InterfaceCounters> before{up("en0", 1000, 1000), up("en1", 1000, 1000)};
    std::vector<InterfaceCounters> now{up("en0", 1100, 1000), up("en1", 9000, 9000)};
    auto s = NetworkCalculation::snapshot(now, before, "en0", 2.0, kDate);
    EXPECT_EQ(s.primaryInterface, "en0");
    // 100 more bytes over 2 s. Outgoing bytes did not move, which gives a rate of 0 and not an
    // absent one.
    EXPECT_EQ(s.bytesInPerSecond, 50.0);
    EXPECT_EQ(s.bytesOutPerSecond, 0.0);
    EXPECT_EQ(s.totalBytesIn, 1100u);
    EXPECT_EQ(s.totalBytesOut, 1000u);
    EXPECT_EQ(s.timestamp, kDate);
    EXPECT_EQ(s.interfaces, now);
    // The calculation has no session to add to, so the 100 new bytes do not show here. The running
    // counts come from NetworkSampler.
    EXPECT_EQ(s.sessionBytesIn, 0u);

    // A primary that is down gives way to the busiest interface that is up.
    now[0].isUp = false;
    EXPECT_EQ(NetworkCalculation::snapshot(now, before, "en0", 2.0, kDate).primaryInterface, "en1");
}

TEST(NetworkCalculation, WithoutAPrimaryChoosesTheBusiestUpInterface) {
    // An absent `before` stands for a first sample, and an absent `chosen` for no interface at
    // all.
    struct Case {
        const char* name;
        std::vector<InterfaceCounters> now;
        std::optional<std::vector<InterfaceCounters>> before;
        double elapsed;
        std::optional<std::string> chosen;
    };
    const std::vector<InterfaceCounters> base{up("a", 100, 100), up("b", 100, 100), up("c", 100, 100)};
    // Throughput is the growth in both directions added up, measured from 100/100 in base. In the
    // first case a grows by 50 and b by 20 + 80 = 100, so b wins. In the case of the counter going
    // back, b's incoming drop from 100 to 0 counts as 0 and leaves it 20 against a's 50; an
    // unsigned subtraction that wrapped would make b win.
    const Case cases[] = {
        {"highest combined throughput", {up("a", 150, 100), up("b", 120, 180), up("c", 100, 100)}, base, 1, "b"},
        {"a tie keeps the earlier one", {up("a", 100, 100), up("b", 150, 100), up("c", 100, 150)}, base, 1, "b"},
        {"first sample takes the first up", {down("a", 9, 9), up("b", 1, 1), up("c", 500, 500)}, std::nullopt, 0, "b"},
        {"no valid elapsed time takes the first up", {up("a", 100, 100), up("b", 900, 900)}, base, 0, "a"},
        {"down interfaces never count", {up("a", 100, 100), down("b", 900, 900)}, base, 1, "a"},
        {"a new interface has no throughput yet", {up("a", 100, 100), up("z", 900, 900)}, base, 1, "a"},
        {"a counter going back counts as no change", {up("a", 100, 150), up("b", 0, 120)}, base, 1, "a"},
        {"nothing up", {down("a", 1, 1)}, base, 1, std::nullopt},
        {"nothing at all", {}, base, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetworkCalculation::snapshot(c.now, c.before, std::nullopt, c.elapsed, kDate).primaryInterface,
                  c.chosen)
            << c.name;
    }
}

TEST(NetworkCalculation, TheOnlyInterfaceDownGivesNoChoiceButIsListed) {
    std::vector<InterfaceCounters> now{down("en0", 500, 600)};
    // The named primary exists but is down, so the totals are 0 and not its 500 and 600. The full
    // list still carries it.
    auto s = NetworkCalculation::snapshot(now, now, "en0", 1, kDate);
    EXPECT_FALSE(s.primaryInterface);
    EXPECT_EQ(s.totalBytesIn, 0u);
    EXPECT_EQ(s.totalBytesOut, 0u);
    EXPECT_FALSE(s.bytesInPerSecond);
    EXPECT_EQ(s.interfaces, now);
}

TEST(NetworkCalculation, RatesNeedEarlierCountersAndAPositiveFiniteElapsedTime) {
    std::vector<InterfaceCounters> before{up("en0", 1000, 1000)};
    std::vector<InterfaceCounters> now{up("en0", 3000, 500)};
    // None of these values can divide a byte count into a usable rate. NaN needs its own case
    // because comparisons such as `elapsed <= 0` are false for it.
    for (double elapsed :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto s = NetworkCalculation::snapshot(now, before, "en0", elapsed, kDate);
        // The rates are optionals, so this asks for an absent value; a rate of 0.0 would fail
        // here. Totals need no elapsed time and stay available.
        EXPECT_FALSE(s.bytesInPerSecond) << elapsed;
        EXPECT_FALSE(s.bytesOutPerSecond) << elapsed;
        EXPECT_EQ(s.totalBytesIn, 3000u);
    }
    auto s = NetworkCalculation::snapshot(now, before, "en0", 2, kDate);
    EXPECT_EQ(s.bytesInPerSecond, 1000.0);
    EXPECT_EQ(s.bytesOutPerSecond, 0.0);  // went backwards
    // The elapsed time is valid here, so the missing earlier counters alone keep the rate absent.
    EXPECT_FALSE(NetworkCalculation::snapshot(now, std::nullopt, "en0", 2, kDate).bytesInPerSecond);
}

namespace {

struct NetworkFixture : ::testing::Test {
    FakeClock clock;
    // Points into the object that the sampler owns, so it may be used only while that sampler
    // exists.
    FakeNetworkSource* source = nullptr;
    // Declared after the clock, so it is destroyed before the clock it was given.
    std::unique_ptr<NetworkSampler> sampler;

    void SetUp() override {
        auto owned = std::make_unique<FakeNetworkSource>();
        // The raw pointer has to be taken before the move below empties `owned`.
        source = owned.get();
        // The last two flags are up and loopback. The loopback entry comes first and is up, so it
        // would be picked as "first up" if it were not filtered out.
        source->interfaces = {
            {"lo0", 50, 50, true, true}, {"en0", 10'000, 5'000, true, false}, {"en1", 0, 0, false, false}};
        source->primary = "en0";
        sampler = std::make_unique<NetworkSampler>(std::move(owned), clock);
    }
};

}  // namespace

TEST_F(NetworkFixture, FirstSampleHasTotalsButNoRates) {
    // With no primary reported, the sampler falls back to the first interface that is up, leaving
    // loopback aside.
    source->primary.reset();
    EXPECT_EQ(sampler->metricID(), MetricID::network);
    auto s = sampler->sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->primaryInterface, "en0");
    EXPECT_FALSE(s->bytesInPerSecond);
    EXPECT_FALSE(s->bytesOutPerSecond);
    EXPECT_EQ(s->totalBytesIn, 10'000u);
    EXPECT_EQ(s->totalBytesOut, 5'000u);
    EXPECT_EQ(s->sessionBytesIn, 0u);
    EXPECT_EQ(s->sessionBytesOut, 0u);
    EXPECT_EQ(s->timestamp, clock.now());
    // Loopback is never listed; interfaces that are down are.
    ASSERT_EQ(s->interfaces.size(), 2u);
    EXPECT_EQ(s->interfaces[0], (InterfaceCounters{"en0", 10'000, 5'000, true}));
    EXPECT_EQ(s->interfaces[1], (InterfaceCounters{"en1", 0, 0, false}));
}

TEST_F(NetworkFixture, RatesAndSessionCountsFollowThePrimaryInterface) {
    // The baseline: rates and session counts are measured from this sample, so its 10,000 and
    // 5,000 bytes never enter the session.
    sampler->sample();
    clock.advance(2);
    source->at("en0").bytesIn += 2000;
    source->at("en0").bytesOut += 1000;
    auto s = sampler->sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bytesInPerSecond, 1000.0);
    EXPECT_EQ(s->bytesOutPerSecond, 500.0);
    EXPECT_EQ(s->sessionBytesIn, 2000u);
    EXPECT_EQ(s->sessionBytesOut, 1000u);
    // While the primary is known only its counters are requested.
    EXPECT_EQ(source->requested.back(), "en0");
    // en1 was listed in the first-sample test, where no primary was known. Here the request by
    // name leaves en0 alone in the list.
    ASSERT_EQ(s->interfaces.size(), 1u);

    // A counter going backwards: rate 0 and nothing added; measuring resumes from the new value.
    clock.advance(1);
    source->at("en0").bytesIn = 100;
    source->at("en0").bytesOut += 300;
    s = sampler->sample();
    EXPECT_EQ(s->bytesInPerSecond, 0.0);
    EXPECT_EQ(s->bytesOutPerSecond, 300.0);
    EXPECT_EQ(s->sessionBytesIn, 2000u);
    EXPECT_EQ(s->sessionBytesOut, 1300u);
    clock.advance(1);
    // Measured from the reset value: 150 - 100 = 50 bytes in 1 s, and the session goes from 2000
    // to 2050.
    source->at("en0").bytesIn = 150;
    s = sampler->sample();
    EXPECT_EQ(s->bytesInPerSecond, 50.0);
    EXPECT_EQ(s->sessionBytesIn, 2050u);
}

TEST_F(NetworkFixture, SessionCountsWrapInsteadOfFailing) {
    // The counter starts 10 below the largest 64-bit value and ends on it. The session must hold
    // the growth of 10 and not the huge total.
    source->at("en0").bytesIn = std::numeric_limits<std::uint64_t>::max() - 10;
    sampler->sample();
    source->at("en0").bytesIn = std::numeric_limits<std::uint64_t>::max();
    clock.advance(1);
    EXPECT_EQ(sampler->sample()->sessionBytesIn, 10u);
}

TEST_F(NetworkFixture, SameUptimeGivesNoRatesButStillCountsTheSession) {
    sampler->sample();
    // The clock is left alone on purpose. With no elapsed time there is no rate, but the 700 bytes
    // did arrive and are counted.
    source->at("en0").bytesIn += 700;
    auto s = sampler->sample();
    EXPECT_FALSE(s->bytesInPerSecond);
    EXPECT_EQ(s->sessionBytesIn, 700u);
}

TEST_F(NetworkFixture, AFailedReadLeavesEveryCounterAsItWas) {
    sampler->sample();
    clock.advance(1);
    source->readFails = true;
    EXPECT_FALSE(sampler->sample());
    clock.advance(1);
    source->readFails = false;
    source->interfaces = {{"lo0", 99, 99, true, true}};  // nothing but loopback
    source->primary.reset();
    // Without this notice the sampler could go on using the cached primary name for up to a
    // minute.
    source->changeConfiguration();
    EXPECT_FALSE(sampler->sample());

    // The good sample was at 0 s, the failed read at 1 s and the loopback-only one at 2 s, so this
    // sample comes at 4 s. Had either failure replaced the baseline, the rate below would be
    // missing or too high.
    clock.advance(2);
    source->interfaces = {{"en0", 14'000, 5'000, true, false}};
    source->primary = "en0";
    source->changeConfiguration();
    auto s = sampler->sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bytesInPerSecond, 1000.0);  // 4000 bytes over the 4 s since the last good sample
    EXPECT_EQ(s->sessionBytesIn, 4000u);
}

TEST_F(NetworkFixture, APrimaryChangeSkipsOneRateAndOneSessionStep) {
    source->at("en1").isUp = true;
    sampler->sample();
    clock.advance(1);
    source->primary = "en1";
    source->changeConfiguration();
    source->at("en1").bytesIn += 500;
    auto s = sampler->sample();
    EXPECT_EQ(s->primaryInterface, "en1");
    EXPECT_FALSE(s->bytesInPerSecond);  // the previous reading held en0 alone
    EXPECT_EQ(s->sessionBytesIn, 0u);
    clock.advance(1);
    // en1 now has a reading to compare with, so this step gives 500 bytes in 1 s. The 500 bytes
    // from before the switch stay out of the session.
    source->at("en1").bytesIn += 500;
    s = sampler->sample();
    EXPECT_EQ(s->bytesInPerSecond, 500.0);
    EXPECT_EQ(s->sessionBytesIn, 500u);
}

TEST_F(NetworkFixture, PrimaryIsReadAgainAfterAMinuteOrAtOnceAfterAChange) {
    sampler->sample();
    EXPECT_EQ(source->primaryReads, 1);
    clock.advance(59.999);
    sampler->sample();
    EXPECT_EQ(source->primaryReads, 1);
    // Brings the age of the cached name to 60 s: the limit itself already triggers a new read.
    clock.advance(0.001);
    sampler->sample();
    EXPECT_EQ(source->primaryReads, 2);

    // Only 1 s after the last read, so the minute rule cannot explain the read that follows.
    clock.advance(1);
    source->changeConfiguration();
    sampler->sample();
    EXPECT_EQ(source->primaryReads, 3);
    clock.advance(1);
    sampler->sample();
    EXPECT_EQ(source->primaryReads, 3);  // one notice, one read
}

TEST(NetworkSampler, WithoutAWatchTheMinuteRuleStillRefreshes) {
    FakeClock clock;
    auto owned = std::make_unique<FakeNetworkSource>();
    FakeNetworkSource* source = owned.get();
    source->canWatch = false;
    source->interfaces = {{"eth0", 1, 1, true, false}, {"wlan0", 1, 1, true, false}};
    source->primary = "eth0";
    NetworkSampler sampler(std::move(owned), clock);
    EXPECT_EQ(sampler.sample()->primaryInterface, "eth0");
    source->primary = "wlan0";
    source->changeConfiguration();  // nobody hears it
    clock.advance(30);
    EXPECT_EQ(sampler.sample()->primaryInterface, "eth0");
    // 60 s after the first read, the age rule finds the new primary without any notice.
    clock.advance(30);
    EXPECT_EQ(sampler.sample()->primaryInterface, "wlan0");
}

TEST(NetworkSampler, InterfaceNamesAreMadeFitForDisplay) {
    FakeClock clock;
    auto owned = std::make_unique<FakeNetworkSource>();
    FakeNetworkSource* source = owned.get();
    // Holds an escape character and a byte that is never valid in UTF-8. For display the first is
    // dropped and the second becomes U+FFFD.
    const std::string raw = "wl\x1B\xFFx";
    source->interfaces = {{"eth0", 1, 1, true, false}, {raw, 5, 6, true, false}};
    source->primary = raw;
    NetworkSampler sampler(std::move(owned), clock);
    auto s = sampler.sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->primaryInterface, "wl\uFFFDx");
    // The counters of the raw-named interface were found, so the primary is matched by its raw
    // name and cleaned up for display only.
    EXPECT_EQ(s->totalBytesIn, 5u);
}
