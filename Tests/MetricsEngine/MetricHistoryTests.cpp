/*
 * Tests the short in-memory history of metrics. A ring holds a fixed number of timed values and
 * overwrites the oldest; the history keeps one ring per key and takes from each frame whatever
 * values are present and fit a float. Values that are absent, not finite or too large add no
 * point, so a gap is never stored as 0. Replaced global allocation operators let the last test
 * prove that recording a frame does not allocate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "Vexa/MetricsEngine/History/MetricHistory.h"

using namespace vexa;
using Key = MetricHistory::Key;

// Counts this thread's allocations, for the test that recording allocates nothing. Replacing the
// global operators is program-wide; the count is only read around the code under test.
namespace {
// Needs no initialization at run time, so operator new can already count here while other globals
// are being constructed.
thread_local std::size_t allocations = 0;
}  // namespace

// malloc may return null for size 0, which would be mistaken for running out of memory; asking for
// one byte avoids that.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete have to hand it
// to free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

TEST(HistoryRing, KeepsTheLastSixtyOldestFirst) {
    HistoryRing ring(60);
    // Sixty-one points go into sixty places, so the first is overwritten and time 2 becomes the
    // oldest.
    for (int i = 1; i <= 61; ++i) ring.append({static_cast<double>(i), static_cast<float>(i)});
    auto points = ring.points(-1e18, 1e18);
    ASSERT_EQ(points.size(), 60u);
    EXPECT_EQ(points.front().time, 2.0);
    EXPECT_EQ(points.back().time, 61.0);
    EXPECT_TRUE(HistoryRing(60).points(-1e18, 1e18).empty());
}

TEST(HistoryRing, WindowExcludesSinceAndIncludesThrough) {
    HistoryRing ring(60);
    for (double t : {10.0, 20.0, 30.0, 40.0}) ring.append({t, 1.0f});
    // The lower bound is open and the upper one closed, so windows that follow each other never
    // return the same point twice.
    auto points = ring.points(10.0, 30.0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].time, 20.0);
    EXPECT_EQ(points[1].time, 30.0);
}

TEST(HistoryRing, KeepsArrivalOrderEvenWhenTimeGoesBack) {
    HistoryRing ring(3);
    // The time runs from 5 back to 4; the values 1 and 2 show that the ring does not sort.
    ring.append({5, 1});
    ring.append({4, 2});
    auto points = ring.points(0, 10);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].value, 1.0f);
    EXPECT_EQ(points[1].value, 2.0f);
}

namespace {
MetricsFrame frameAt(double t) { return MetricsFrame(dateFromSecondsSince1970(t)); }
// Returns the newest value of a series, or NaN if it is empty. NaN equals nothing, so an equality
// check on an empty series fails instead of passing by chance.
float last(const MetricHistory& h, Key key) {
    auto points = h.series(key).points(-1e18, 1e18);
    return points.empty() ? std::numeric_limits<float>::quiet_NaN() : points.back().value;
}
}  // namespace

TEST(MetricHistory, RecordsCpuMemoryAndPressure) {
    MetricHistory history;
    MetricsFrame frame = frameAt(100);
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.5;
    frame.memory = MemorySnapshot{};
    // 4 of 16 billion bytes give the ratio 0.25, and the warning pressure is stored as level 1.
    frame.memory->total = 16'000'000'000;
    frame.memory->used = 4'000'000'000;
    frame.memory->pressure = MemoryPressure::warning;
    history.record(frame);
    EXPECT_EQ(last(history, Key::cpuUsage), 0.5f);
    EXPECT_EQ(last(history, Key::memoryUsedRatio), 0.25f);
    EXPECT_EQ(last(history, Key::pressureLevel), 1.0f);
    EXPECT_EQ(history.series(Key::cpuUsage).points(-1, 1e9).back().time, 100.0);
    // Domains without a snapshot gain nothing.
    EXPECT_EQ(history.series(Key::networkIn).count(), 0u);

    // With a total of 0 there is no ratio to compute, so that series keeps its single point. The
    // pressure does not depend on the total and is still recorded.
    MetricsFrame zeroTotal = frameAt(101);
    zeroTotal.memory = MemorySnapshot{};
    zeroTotal.memory->pressure = MemoryPressure::critical;
    history.record(zeroTotal);
    EXPECT_EQ(history.series(Key::memoryUsedRatio).count(), 1u);
    EXPECT_EQ(last(history, Key::pressureLevel), 2.0f);
}

TEST(MetricHistory, BatteryOnlyWhenPresent) {
    MetricHistory history;
    MetricsFrame frame = frameAt(1);
    frame.battery = BatterySnapshot{};
    // The percentage is filled in on purpose: the present flag alone must keep it out.
    frame.battery->present = false;
    frame.battery->percent = 50;
    history.record(frame);
    EXPECT_EQ(history.series(Key::batteryFraction).count(), 0u);
    frame.battery->present = true;
    frame.battery->percent = 87;
    history.record(frame);
    EXPECT_FLOAT_EQ(last(history, Key::batteryFraction), 0.87f);
}

TEST(MetricHistory, GpuTakesTheLargestFiniteUtilization) {
    MetricHistory history;
    MetricsFrame frame = frameAt(1);
    frame.gpu = GPUSnapshot{};
    // Infinity is larger than 0.7 but is passed over, as is the accelerator without a value.
    frame.gpu->accelerators = {{1, "a", 0.3, {}, {}},
                               {2, "b", std::nullopt, {}, {}},
                               {3, "c", std::numeric_limits<double>::infinity(), {}, {}},
                               {4, "d", 0.7, {}, {}}};
    history.record(frame);
    EXPECT_FLOAT_EQ(last(history, Key::gpuUtilization), 0.7f);
    // With no usable value at all the series gains no point, rather than a 0.
    frame.gpu->accelerators = {{1, "a", std::nullopt, {}, {}}};
    history.record(frame);
    EXPECT_EQ(history.series(Key::gpuUtilization).count(), 1u);
}

TEST(MetricHistory, RejectsValuesOutsideSinglePrecision) {
    MetricHistory history;
    // 1e39 is a valid double but lies beyond the largest float, about 3.403e38, and would not
    // survive the conversion.
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 1e39, -1e39}) {
        MetricsFrame frame = frameAt(1);
        frame.network = NetworkSnapshot{};
        frame.network->bytesInPerSecond = bad;
        history.record(frame);
    }
    EXPECT_EQ(history.series(Key::networkIn).count(), 0u);

    MetricsFrame frame = frameAt(2);
    frame.disk = DiskSnapshot{};
    // Just under the largest float, so it is accepted. The write rate is left unset and its series
    // stays empty.
    frame.disk->readBytesPerSecond = 3.4e38;
    frame.disk->volumes = {{"root", "/", 100, 42}};
    history.record(frame);
    EXPECT_EQ(history.series(Key::diskReadRate).count(), 1u);
    EXPECT_EQ(last(history, Key::startupVolumeFree), 42.0f);
    EXPECT_EQ(history.series(Key::diskWriteRate).count(), 0u);
}

TEST(MetricHistory, RecordingAFrameAllocatesNothing) {
    // Nothing may be allocated even for the first frame, so the rings need their storage from
    // construction on.
    MetricHistory history;
    MetricsFrame frame = frameAt(100);
    frame.cpu = CPUSnapshot{};
    frame.memory = MemorySnapshot{};
    frame.memory->total = 8;
    frame.disk = DiskSnapshot{};
    // Names too long for the strings' inline buffer: a copy of the volume would allocate.
    frame.disk->volumes = {VolumeSnapshot{"a data volume with a long name", "/srv/a/long/mount/path", 10, 5},
                           VolumeSnapshot{"the startup volume with a long name", "/", 100, 50}};
    frame.gpu = GPUSnapshot{};
    frame.gpu->accelerators = {GPUAccelerator{1, "an accelerator with a long name", 0.5, {}, {}}};
    // Read only after the frame is built, because its strings and vectors allocate.
    const std::size_t before = allocations;
    history.record(frame);
    EXPECT_EQ(allocations - before, 0u);
    // last() copies points into a vector, so it has to come after the count is checked.
    EXPECT_EQ(last(history, Key::startupVolumeFree), 50.0f);
}
