/*
 * Exercises how the disk sampler turns the running byte counters of its drivers into totals and
 * rates, and how long it keeps its lists of drivers and volumes. The fake source's fields play the
 * machine's state: a test edits them, moves the fake clock and samples again, so an expected rate
 * is a counter difference over a chosen number of seconds. An earlier sample has to set the
 * baseline before rates can appear. The fake's counts of discoveries and volume reads show whether
 * a list was read again or reused.
 */
#include <gtest/gtest.h>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeDiskSource.h"
#include "Vexa/MetricsEngine/Samplers/DiskSampler.h"

using namespace vexa;
using vexa::testing::FakeClock;
using vexa::testing::FakeDiskSource;

namespace {

struct DiskFixture : ::testing::Test {
    FakeClock clock;
    // Points into the object owned by the sampler, so it is usable only while the sampler lives.
    FakeDiskSource* source = nullptr;
    // Declared after the clock and therefore destroyed before it; the sampler follows later
    // changes to that clock.
    std::unique_ptr<DiskSampler> sampler;

    void SetUp() override {
        auto owned = std::make_unique<FakeDiskSource>();
        source = owned.get();
        source->drivers = {"sda", "nvme0n1"};
        // Each pair holds bytes read, then bytes written. The starting totals are 10,000 + 1,000 =
        // 11,000 read and 20,000 + 2,000 = 22,000 written.
        source->counters = {{"sda", {10'000, 20'000}}, {"nvme0n1", {1'000, 2'000}}};
        source->volumes = {{"System", "/", 500'000, 200'000}};
        sampler = std::make_unique<DiskSampler>(std::move(owned), clock);
    }
};

}  // namespace

TEST_F(DiskFixture, FirstSampleHasTotalsAndVolumesButNoRates) {
    EXPECT_EQ(sampler->metricID(), MetricID::disk);
    auto s = sampler->sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timestamp, clock.now());
    EXPECT_FALSE(s->readBytesPerSecond);
    EXPECT_FALSE(s->writeBytesPerSecond);
    EXPECT_EQ(s->totalReadBytes, 11'000u);
    EXPECT_EQ(s->totalWriteBytes, 22'000u);
    ASSERT_EQ(s->volumes.size(), 1u);
    EXPECT_EQ(s->volumes[0].name, "System");
    EXPECT_EQ(s->volumes[0].mountPath, "/");
    EXPECT_EQ(s->volumes[0].total, 500'000);
    EXPECT_EQ(s->volumes[0].availableForImportantUsage, 200'000);
    ASSERT_TRUE(s->startupVolume());
}

TEST_F(DiskFixture, RatesSumTheDriversAndIgnoreCountersThatWentBack) {
    sampler->sample();
    clock.advance(2);
    // Reads grow by 1,000 here and by 3,000 on the other driver: 4,000 bytes over 2 s give 2000
    // per second.
    source->counters["sda"] = {11'000, 20'000};
    source->counters["nvme0n1"] = {4'000, 1'000};  // writes went backwards
    auto s = sampler->sample();
    EXPECT_EQ(s->readBytesPerSecond, 2000.0);
    EXPECT_EQ(s->writeBytesPerSecond, 0.0);

    // Measured from the new, lower value onwards.
    clock.advance(1);
    // 1,500 - 1,000 = 500 bytes in 1 s. Against the older baseline of 2,000 this would still be a
    // decrease, and the rate would stay 0.
    source->counters["nvme0n1"] = {4'000, 1'500};
    EXPECT_EQ(sampler->sample()->writeBytesPerSecond, 500.0);
}

TEST_F(DiskFixture, ASampleAtTheSameUptimeHasZeroRatesNotAbsentOnes) {
    sampler->sample();
    // The clock has not moved, so there is no elapsed time to divide by. The rates must be present
    // and zero, while the totals still take the new counters: 99,000 + 1,000.
    source->counters["sda"] = {99'000, 99'000};
    auto s = sampler->sample();
    EXPECT_EQ(s->readBytesPerSecond, 0.0);
    EXPECT_EQ(s->writeBytesPerSecond, 0.0);
    EXPECT_EQ(s->totalReadBytes, 100'000u);
}

TEST_F(DiskFixture, DriversAreLookedUpAgainAfterAMinute) {
    sampler->sample();
    EXPECT_EQ(source->discoveries, 1);
    source->drivers.push_back("sdb");
    source->counters["sdb"] = {50'000, 60'000};
    // Just short of a minute the known driver list is still in use, so sdb is missing from the
    // total.
    clock.advance(59.999);
    auto s = sampler->sample();
    EXPECT_EQ(source->discoveries, 1);
    EXPECT_EQ(s->totalReadBytes, 11'000u);
    clock.advance(0.001);
    // sda gains 600 bytes in the 0.001 s since the last sample. Counting sdb's first 50,000 as
    // traffic would give a rate over eighty times too high. The tolerance in the rate check
    // absorbs the rounding of so small a time difference.
    source->counters["sda"] = {10'600, 20'000};
    s = sampler->sample();
    EXPECT_EQ(source->discoveries, 2);
    // The new driver enters the totals but adds nothing to this sample's rates.
    EXPECT_EQ(s->totalReadBytes, 61'600u);
    EXPECT_EQ(s->totalWriteBytes, 82'000u);
    EXPECT_NEAR(*s->readBytesPerSecond, 600.0 / 0.001, 1.0);
}

TEST_F(DiskFixture, AFailedReadDropsTheDriverAndLooksForDriversAtOnce) {
    sampler->sample();
    clock.advance(1);
    // With its counters gone, reading nvme0n1 fails. The new lookup happens within the same call
    // but too late for its totals, so sdc's 7 bytes first count in the next sample, which needs no
    // further lookup.
    source->counters.erase("nvme0n1");
    source->drivers = {"sda", "sdc"};
    source->counters["sdc"] = {7, 8};
    auto s = sampler->sample();
    EXPECT_EQ(source->discoveries, 2);
    EXPECT_EQ(s->totalReadBytes, 10'000u);  // sda alone this time
    clock.advance(1);
    s = sampler->sample();
    EXPECT_EQ(source->discoveries, 2);
    EXPECT_EQ(s->totalReadBytes, 10'007u);
}

TEST_F(DiskFixture, NoCountersAtAllLeaveEverythingAsItWas) {
    sampler->sample();
    clock.advance(1);
    source->counters.clear();
    source->volumes.push_back({"Backup", "/media/backup", 1, 1});
    // Requested before the failing sample, to show that a failure does not use up the request.
    sampler->invalidateVolumes();
    EXPECT_FALSE(sampler->sample());
    EXPECT_EQ(source->volumeReads, 1);  // the volume list is not read for a failed sample

    // The first volume read is only 4 s old by now, so the second volume can show up only through
    // the pending invalidation.
    clock.advance(3);
    source->counters = {{"sda", {18'000, 20'000}}, {"nvme0n1", {1'000, 2'000}}};
    auto s = sampler->sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->readBytesPerSecond, 2000.0);  // 8000 bytes over the 4 s since the last good sample
    EXPECT_EQ(s->volumes.size(), 2u);          // the invalidation still holds
}

TEST(DiskSampler, NoDriversMeansNoReading) {
    FakeClock clock;
    auto owned = std::make_unique<FakeDiskSource>();
    FakeDiskSource* source = owned.get();
    DiskSampler sampler(std::move(owned), clock);
    EXPECT_FALSE(sampler.sample());
    // After a full minute a new driver lookup is due, and it still finds nothing.
    clock.advance(60);
    EXPECT_FALSE(sampler.sample());
    EXPECT_EQ(source->volumeReads, 0);
}

TEST_F(DiskFixture, VolumesAreReadEveryMinuteOrRightAfterAnInvalidation) {
    sampler->sample();
    source->volumes.push_back({"Backup", "/media/backup", 1'000, 10});
    clock.advance(1);
    EXPECT_EQ(sampler->sample()->volumes.size(), 1u);
    sampler->invalidateVolumes();
    clock.advance(1);
    EXPECT_EQ(sampler->sample()->volumes.size(), 2u);
    EXPECT_EQ(source->volumeReads, 2);

    // The minute counts from the last read, to the exact boundary.
    source->volumes.pop_back();
    // The last read was at 2 s. A minute counted from the first read at 0 s would have run out by
    // now, and the removed volume would be gone already.
    clock.advance(59.999);
    EXPECT_EQ(sampler->sample()->volumes.size(), 2u);
    clock.advance(0.001);
    EXPECT_EQ(sampler->sample()->volumes.size(), 1u);
    EXPECT_EQ(source->volumeReads, 3);
}

TEST_F(DiskFixture, VolumeNamesAreMadeFitForDisplay) {
    // The name starts with U+202E, a right-to-left override, and ends in a newline; both are
    // dropped. The byte FF never occurs in UTF-8, so the path gets U+FFFD in its place.
    source->volumes = {{"\xE2\x80\xAEgpj.exe\n", "/media/a\xFF", 1, 1}};
    auto s = sampler->sample();
    ASSERT_EQ(s->volumes.size(), 1u);
    EXPECT_EQ(s->volumes[0].name, "gpj.exe");
    EXPECT_EQ(s->volumes[0].mountPath, "/media/a\uFFFD");
}
