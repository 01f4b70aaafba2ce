/*
 * Checks how the Scheduler turns requested metrics, an interval and a low-power flag into timed
 * sampling, and how one-off readings run beside it. Its work runs on a ManualQueue driven by a
 * fake clock, and finished frames wait in a ManualMainPoster until they are drained, so a test can
 * stop between the two steps and change something. Scripted samplers number their own calls and
 * log how many were created, called and still alive. A test usually configures the scheduler,
 * starts it, settles or advances, and then looks at the frames, timers and logs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/ManualQueue.h"
#include "Tests/Support/ScriptedSamplers.h"
#include "Vexa/MetricsEngine/SamplingPolicy.h"
#include "Vexa/MetricsEngine/Scheduler.h"

using namespace vexa;
using vexa::testing::FakeClock;
using vexa::testing::ManualMainPoster;
using vexa::testing::ManualQueue;
using vexa::testing::SamplerLog;
using vexa::testing::ScriptedDiskSampler;
using vexa::testing::ScriptedSampler;

TEST(SamplingPolicy, ExpandsRequestsIntoSampledDomains) {
    struct Case {
        MetricIDSet requested;
        MetricIDSet expected;
    };
    // `combined` stands for cpu and memory and is not sampled itself. Sensors, power and netproc
    // have nothing to sample here and vanish, which can leave the demand empty.
    const std::vector<Case> cases = {
        {{MetricID::combined}, {MetricID::cpu, MetricID::memory}},
        {{MetricID::sensors, MetricID::power, MetricID::netproc}, {}},
        {{MetricID::processes}, {MetricID::processes}},
        {{MetricID::gpu, MetricID::combined, MetricID::cpu}, {MetricID::cpu, MetricID::memory, MetricID::gpu}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SamplingPolicy::demand(c.requested), c.expected);
    // Processes can be demanded, as shown above, but are not in this set.
    EXPECT_EQ(SamplingPolicy::supported(), (MetricIDSet{MetricID::cpu, MetricID::memory, MetricID::network,
                                                        MetricID::disk, MetricID::battery, MetricID::gpu}));
}

namespace {

using CPUScript = ScriptedSampler<MetricSampler<CPUSnapshot>>;
using MemoryScript = ScriptedSampler<MetricSampler<MemorySnapshot>>;
using NetworkScript = ScriptedSampler<MetricSampler<NetworkSnapshot>>;

// Adds processes to the supported set, so the tests can tell a domain that is registered from one
// that is demanded at the start.
MetricIDSet appRegistered() {
    MetricIDSet set = SamplingPolicy::supported();
    set.insert(MetricID::processes);
    return set;
}

// Holds one clock, queue and poster for a whole test, even when make() is called several times.
// The logs are shared in the same way, so their counts add up over the schedulers a test creates.
class SchedulerTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Uses the clock, so it must be declared after it: members are initialised in the order of
    // their declaration.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualMainPoster> poster = std::make_shared<ManualMainPoster>();
    std::shared_ptr<SamplerLog> cpuLog = std::make_shared<SamplerLog>();
    std::shared_ptr<SamplerLog> memoryLog = std::make_shared<SamplerLog>();
    std::shared_ptr<SamplerLog> networkLog = std::make_shared<SamplerLog>();
    std::shared_ptr<SamplerLog> diskLog = std::make_shared<SamplerLog>();
    std::vector<MetricsFrame> frames;
    // Records which queue the scheduler passed to the network factory.
    SerialQueue* networkQueue = nullptr;
    // Declared last and so destroyed first, while the logs and frames that its callbacks reach
    // through `this` still exist.
    std::unique_ptr<Scheduler> scheduler;

    // Like the real samplers: cpu and network need a previous reading, so their first call has
    // none. Each snapshot says which call of its instance made it (cpu in totalUsage, network in
    // sessionBytesIn) and how much uptime passed since the instance's previous call (cpu in idle).
    SamplerFactory factory() {
        SamplerFactory f;
        // Shared because the lambdas outlive this call. The cpu samplers of one factory use the
        // same value, so with two of them alive `idle` runs from the latest call of either; such a
        // test compares totalUsage instead.
        auto lastUptime = std::make_shared<double>(0);
        f.cpu = [this, lastUptime] {
            return std::make_unique<CPUScript>(MetricID::cpu, cpuLog,
                                               [this, lastUptime](int call) -> std::optional<CPUSnapshot> {
                                                   double elapsed = clock->uptime() - *lastUptime;
                                                   *lastUptime = clock->uptime();
                                                   // The uptime has to be stored before this early
                                                   // return, otherwise the second call could not
                                                   // measure from the first.
                                                   if (call == 1) return std::nullopt;
                                                   CPUSnapshot s;
                                                   s.timestamp = clock->now();
                                                   s.totalUsage = call;
                                                   s.idle = elapsed;
                                                   return s;
                                               });
        };
        f.memory = [this] {
            return std::make_unique<MemoryScript>(MetricID::memory, memoryLog,
                                                  [this](int call) -> std::optional<MemorySnapshot> {
                                                      MemorySnapshot s;
                                                      s.timestamp = clock->now();
                                                      s.used = static_cast<std::uint64_t>(call);
                                                      return s;
                                                  });
        };
        f.network = [this](SerialQueue& q) {
            networkQueue = &q;
            return std::make_unique<NetworkScript>(MetricID::network, networkLog,
                                                   [this](int call) -> std::optional<NetworkSnapshot> {
                                                       NetworkSnapshot s;
                                                       s.timestamp = clock->now();
                                                       s.sessionBytesIn = static_cast<std::uint64_t>(call);
                                                       // Unlike cpu, network gives a snapshot on its first
                                                       // call too, but without a rate.
                                                       if (call > 1) s.bytesInPerSecond = 1.0;
                                                       return s;
                                                   });
        };
        f.disk = [this] {
            return std::make_unique<ScriptedDiskSampler>(MetricID::disk, diskLog,
                                                         [this](int) -> std::optional<DiskSnapshot> {
                                                             DiskSnapshot s;
                                                             s.timestamp = clock->now();
                                                             return s;
                                                         });
        };
        return f;
    }

    // Builds a new factory each time, so uptime measured by earlier cpu samplers does not carry
    // over.
    void make(double interval = 1.0, MetricIDSet registered = appRegistered()) {
        SchedulerEnvironment environment{queue, poster, clock, factory()};
        scheduler = std::make_unique<Scheduler>(
            interval, std::move(registered), [this](MetricsFrame frame) { frames.push_back(std::move(frame)); },
            std::move(environment));
    }

    // Runs what is due without moving the clock. The queue goes first because its work is what
    // posts frames for the poster to deliver.
    void settle() {
        queue->runUntilIdle();
        poster->drain();
    }
    // Moves virtual time, running the timers that fall due on the way, and then delivers their
    // frames.
    void advance(double seconds) {
        queue->advance(seconds);
        poster->drain();
    }
};

}  // namespace

TEST_F(SchedulerTest, PeriodAndLeewayFollowIntervalAndLowPower) {
    struct Case {
        double interval;
        bool lowPower;
        double period;
        double leeway;
    };
    // Low power doubles the period. The leeway is a tenth of the resulting period but at least 0.2
    // s: 5 s in low power gives 10 and 1.0, while 1 s in low power gives 2 and the minimum of 0.2.
    const std::vector<Case> cases = {
        {1, false, 1, 0.2}, {1, true, 2, 0.2},  {2, false, 2, 0.2},   {2, true, 4, 0.4},
        {5, false, 5, 0.5}, {5, true, 10, 1.0}, {30, false, 30, 3.0}, {0.5, false, 0.5, 0.2},
    };
    for (const auto& c : cases) {
        make(c.interval);
        scheduler->setLowPower(c.lowPower);
        scheduler->setRunning(true);
        // Checked without running the queue, so the timer is already set up when setRunning
        // returns.
        ASSERT_FALSE(queue->timers().empty());
        // Timers from earlier cases stay in the list, so the newest one is at the back.
        EXPECT_DOUBLE_EQ(queue->timers().back().period, c.period) << c.interval << " low power " << c.lowPower;
        EXPECT_DOUBLE_EQ(queue->timers().back().leeway, c.leeway) << c.interval << " low power " << c.lowPower;
        scheduler.reset();
    }
}

TEST_F(SchedulerTest, StartsIdleThenSamplesAtOnceAndEveryPeriod) {
    make(2.0);
    // Runs the queue before the start to show that building a scheduler creates neither a timer
    // nor a sampler.
    settle();
    EXPECT_TRUE(queue->timers().empty());
    EXPECT_EQ(cpuLog->created, 0);

    scheduler->setRunning(true);
    settle();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].cpu.has_value());  // a CPU reading needs two samples
    ASSERT_TRUE(frames[0].memory.has_value());
    // Registered domains without a sampler here stay absent; processes are not in the initial demand.
    EXPECT_FALSE(frames[0].battery.has_value());
    EXPECT_FALSE(frames[0].processes.has_value());

    // Two more periods of 2 s, so two more frames follow the one sampled at the start.
    advance(4.0);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_TRUE(frames[1].cpu.has_value());
    EXPECT_DOUBLE_EQ(frames[1].cpu->idle, 2.0);
    // The third call of the same memory sampler: samplers are kept from tick to tick.
    EXPECT_EQ(frames[2].memory->used, 3u);
}

TEST_F(SchedulerTest, EmptyDemandArmsNoTimerUntilADomainIsDemanded) {
    make();
    // Both metrics expand to nothing, so running has nothing to do and no timer wakes the process
    // up.
    scheduler->setDemand({MetricID::sensors, MetricID::power});
    scheduler->setRunning(true);
    settle();
    advance(5.0);
    EXPECT_TRUE(queue->timers().empty());
    EXPECT_TRUE(frames.empty());

    // The scheduler is already running, so the new demand alone sets up the timer and takes a
    // sample at once.
    scheduler->setDemand({MetricID::memory});
    settle();
    EXPECT_EQ(queue->timers().size(), 1u);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].memory.has_value());
    EXPECT_FALSE(frames[0].cpu.has_value());
    EXPECT_EQ(cpuLog->created, 0);
}

TEST_F(SchedulerTest, RunningAgainSamplesAtOnceAndDropsTheFrameStillOnItsWay) {
    make();
    scheduler->setDemand({MetricID::memory});
    scheduler->setRunning(true);
    queue->runUntilIdle();  // the first tick's frame is now waiting for the main thread
    ASSERT_EQ(poster->pendingCount(), 1u);

    // Replaces the timer while a frame of the old one is still waiting. That frame belongs to an
    // outdated configuration and must not be delivered.
    scheduler->setRunning(true);
    settle();
    EXPECT_EQ(queue->timers().size(), 2u);
    ASSERT_EQ(frames.size(), 1u);
    // The first call's value, 1, never arrives. Getting 2 from a single created sampler shows that
    // a restart without a pause keeps the samplers and their counters.
    EXPECT_EQ(frames[0].memory->used, 2u);  // the second tick, by the same sampler
    EXPECT_EQ(memoryLog->created, 1);
}

TEST_F(SchedulerTest, SettersThatChangeNothingDoNotReconfigure) {
    make(2.0);
    scheduler->setDemand({MetricID::combined});
    scheduler->setRunning(true);
    settle();
    ASSERT_EQ(frames.size(), 1u);

    // Looks different but expands to the same cpu and memory as `combined`. The comparison is made
    // on the expanded set, so nothing is set up again.
    scheduler->setDemand({MetricID::cpu, MetricID::memory, MetricID::netproc});
    scheduler->setInterval(2.0);
    scheduler->setLowPower(false);
    settle();
    EXPECT_EQ(queue->timers().size(), 1u);
    EXPECT_EQ(frames.size(), 1u);

    // A change samples at once under the new period.
    scheduler->setLowPower(true);
    settle();
    EXPECT_EQ(queue->timers().size(), 2u);
    // The interval of 2 s, doubled by low power.
    EXPECT_DOUBLE_EQ(queue->timers().back().period, 4.0);
    EXPECT_EQ(frames.size(), 2u);
}

TEST_F(SchedulerTest, DemandIsLimitedToTheRegisteredDomains) {
    make(1.0, {MetricID::memory});
    // Expands to cpu, memory and network, of which only memory is registered. The other samplers
    // are not even created.
    scheduler->setDemand({MetricID::combined, MetricID::network});
    scheduler->setRunning(true);
    settle();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].memory.has_value());
    EXPECT_EQ(cpuLog->created, 0);
    EXPECT_EQ(networkLog->created, 0);
}

TEST_F(SchedulerTest, PauseReleasesSamplersSoTheFirstReadingAfterwardsIsAbsent) {
    make();
    scheduler->setRunning(true);
    settle();
    // The second tick gives cpu and network the earlier reading they need, so both have values
    // before the pause.
    advance(1.0);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_TRUE(frames[1].cpu.has_value());
    ASSERT_TRUE(frames[1].network->bytesInPerSecond.has_value());

    scheduler->setRunning(false);
    settle();
    // The samplers are destroyed and not just left idle, so no old counters can be compared with
    // new ones after the pause.
    EXPECT_EQ(cpuLog->alive, 0);
    EXPECT_EQ(memoryLog->alive, 0);
    EXPECT_EQ(networkLog->alive, 0);
    EXPECT_EQ(diskLog->alive, 0);
    advance(3.0);
    EXPECT_EQ(frames.size(), 2u);

    scheduler->setRunning(true);
    settle();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[2].cpu.has_value());
    EXPECT_FALSE(frames[2].network->bytesInPerSecond.has_value());
    // A second instance was created, which is why the frame above has no cpu value: that was its
    // first call.
    EXPECT_EQ(cpuLog->created, 2);
}

TEST_F(SchedulerTest, ADomainLeavingTheDemandIsReleasedBeforeTheNextTick) {
    make();
    scheduler->setRunning(true);
    settle();
    ASSERT_EQ(cpuLog->alive, 1);

    scheduler->setDemand({MetricID::memory});
    // No time has passed, so the release comes from the change of demand itself and does not wait
    // for the next period.
    settle();
    EXPECT_EQ(cpuLog->alive, 0);
    EXPECT_EQ(memoryLog->alive, 1);
    EXPECT_FALSE(frames.back().cpu.has_value());

    // Coming back it starts over without previous counters.
    scheduler->setDemand({MetricID::memory, MetricID::cpu});
    settle();
    EXPECT_FALSE(frames.back().cpu.has_value());
    EXPECT_EQ(cpuLog->created, 2);
}

TEST_F(SchedulerTest, FrameIsStampedAfterEverySamplerRan) {
    SamplerFactory slow;
    // The other factories stay unset, and a frame is still made with memory alone.
    slow.memory = [this] {
        return std::make_unique<MemoryScript>(MetricID::memory, memoryLog, [this](int) {
            MemorySnapshot s;
            s.timestamp = clock->now();
            // Stands for a sampler that takes a quarter of a second. Its snapshot is stamped
            // before the delay and the frame after it, hence the difference of 250 ms below.
            clock->advance(0.25);
            return std::optional<MemorySnapshot>(s);
        });
    };
    scheduler = std::make_unique<Scheduler>(
        1.0, appRegistered(), [this](MetricsFrame frame) { frames.push_back(std::move(frame)); },
        SchedulerEnvironment{queue, poster, clock, slow});
    scheduler->setRunning(true);
    settle();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].timestamp - frames[0].memory->timestamp, std::chrono::milliseconds(250));
}

TEST_F(SchedulerTest, SetIntervalIgnoresValuesThatAreNotAValidPeriod) {
    make(5.0);
    scheduler->setDemand({MetricID::memory});
    scheduler->setRunning(true);
    settle();

    // Infinity is positive and passes a plain test for greater than zero, and NaN fails every
    // comparison, so both are covered beside zero and the negative values.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0, -1.0,
                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        scheduler->setInterval(bad);
        settle();
        // Still the first timer: a rejected value neither replaces it nor causes an extra sample.
        EXPECT_EQ(queue->timers().size(), 1u) << bad;
    }
    EXPECT_EQ(frames.size(), 1u);
    // The kept interval goes on sampling at its own pace, and a valid change still applies.
    advance(5.0);
    EXPECT_EQ(frames.size(), 2u);
    scheduler->setInterval(2.0);
    // Read straight after the call, without running the queue, since the new timer is set up
    // within setInterval.
    EXPECT_DOUBLE_EQ(queue->timers().back().period, 2.0);
}

TEST_F(SchedulerTest, AnUnusableInitialIntervalFallsBackToOneSecond) {
    make(std::numeric_limits<double>::quiet_NaN());
    scheduler->setRunning(true);
    ASSERT_EQ(queue->timers().size(), 1u);
    EXPECT_DOUBLE_EQ(queue->timers()[0].period, 1.0);
}

TEST_F(SchedulerTest, FrameArrivingAfterTheSchedulerWentAwayIsDropped) {
    make();
    scheduler->setRunning(true);
    // Only the queue runs, so the first frame is waiting in the poster when the scheduler is
    // destroyed.
    queue->runUntilIdle();
    scheduler.reset();
    poster->drain();
    // Time goes on after the destruction to show that the timer went with the scheduler and
    // produces no further frames.
    queue->advance(3.0);
    poster->drain();
    EXPECT_TRUE(frames.empty());
}

TEST_F(SchedulerTest, ReadOnceOfTwoSampleDomainsMeasuresAcrossOneSecond) {
    // Both domains measure change, so one sample is not enough for a full reading. The scheduler
    // is never started here: readOnce does not depend on the timer.
    for (MetricID id : {MetricID::cpu, MetricID::network}) {
        make();
        std::optional<MetricsFrame> result;
        int completions = 0;
        Date start = clock->now();
        scheduler->readOnce(id, {}, [&](std::optional<MetricsFrame> frame) {
            ++completions;
            result = std::move(frame);
        });
        // Takes the first sample at time zero. The second follows 1 s later, so at 0.999 s nothing
        // has completed yet.
        settle();
        advance(0.999);
        EXPECT_EQ(completions, 0);
        advance(0.001);
        ASSERT_EQ(completions, 1);
        ASSERT_TRUE(result.has_value());
        // Compared with a tolerance because seconds since 1970, held as a double, lose the finest
        // digits.
        EXPECT_NEAR(secondsSince1970(result->timestamp) - secondsSince1970(start), 1.0, 1e-6);
        if (id == MetricID::cpu) {
            ASSERT_TRUE(result->cpu.has_value());
            EXPECT_DOUBLE_EQ(result->cpu->idle, 1.0);  // uptime between its two samples
            EXPECT_EQ(cpuLog->alive, 0);               // the reading's own samplers are gone
        } else {
            ASSERT_TRUE(result->network.has_value());
            EXPECT_TRUE(result->network->bytesInPerSecond.has_value());
            // The one-off network sampler is given the scheduler's own queue.
            EXPECT_EQ(networkQueue, queue.get());
        }
        EXPECT_FALSE(result->memory.has_value());
        scheduler.reset();
    }
}

TEST_F(SchedulerTest, ReadOnceOfOtherDomainsTakesOneSampleAndCombinedHasNoSnapshot) {
    make();
    std::vector<std::optional<MetricsFrame>> results;
    auto collect = [&](std::optional<MetricsFrame> frame) { results.push_back(std::move(frame)); };
    // Memory and disk need no earlier reading, so all three requests finish without the clock
    // moving.
    scheduler->readOnce(MetricID::memory, {}, collect);
    scheduler->readOnce(MetricID::disk, {}, collect);
    scheduler->readOnce(MetricID::combined, {}, collect);
    settle();
    ASSERT_EQ(results.size(), 3u);
    // `combined` completes with a frame that holds no snapshots. That differs from a cancelled
    // reading, which completes with no frame at all.
    ASSERT_TRUE(results[0].has_value() && results[1].has_value() && results[2].has_value());
    EXPECT_TRUE(results[0]->memory.has_value());
    EXPECT_TRUE(results[1]->disk.has_value());
    const MetricsFrame& combined = *results[2];
    EXPECT_FALSE(combined.cpu || combined.memory || combined.network || combined.disk || combined.battery ||
                 combined.gpu || combined.processes);
    EXPECT_EQ(memoryLog->calls, 1);
    EXPECT_EQ(cpuLog->created, 0);
}

TEST_F(SchedulerTest, ReadOnceLeavesTheTimersSamplersAlone) {
    make();
    scheduler->setDemand({MetricID::cpu});
    scheduler->setRunning(true);
    settle();
    std::optional<MetricsFrame> result;
    scheduler->readOnce(MetricID::cpu, {}, [&](std::optional<MetricsFrame> frame) { result = std::move(frame); });
    // The timer ticks at 1, 2 and 3 s, which with the first sample makes four frames. The one-off
    // reading takes its second sample during the same time.
    advance(3.0);
    ASSERT_TRUE(result.has_value() && result->cpu.has_value());
    EXPECT_DOUBLE_EQ(result->cpu->totalUsage, 2.0);  // the second call of its own sampler
    ASSERT_EQ(frames.size(), 4u);
    // The timer's sampler went on counting its own calls in between.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].cpu.has_value());
        EXPECT_DOUBLE_EQ(frames[i].cpu->totalUsage, static_cast<double>(i + 1));
    }
    // One sampler for the timer and one for the single reading.
    EXPECT_EQ(cpuLog->created, 2);
}

TEST_F(SchedulerTest, ReadOnceCancelledBeforeItStartsSamplesNothing) {
    make();
    std::stop_source source;
    source.request_stop();
    int completions = 0;
    // Starts out holding a frame, so the check for an empty result can pass only if the completion
    // really assigned one.
    std::optional<MetricsFrame> result = MetricsFrame();
    scheduler->readOnce(MetricID::cpu, source.get_token(), [&](std::optional<MetricsFrame> frame) {
        ++completions;
        result = std::move(frame);
    });
    EXPECT_EQ(completions, 0);  // never from inside the call
    settle();
    advance(2.0);
    // A cancelled reading still completes, exactly once, so a caller waiting for it is not left
    // hanging.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(cpuLog->created, 0);
}

TEST_F(SchedulerTest, ReadOnceCancelledWhileUnderWayDiscardsTheFrame) {
    struct Case {
        MetricID id;
        double cancelAfter;  // seconds of virtual time before the cancel
    };
    // The cpu reading is cancelled between its two samples, the memory reading after its only
    // sample but before its result is delivered.
    for (Case c : {Case{MetricID::cpu, 0.5}, Case{MetricID::memory, 0.0}}) {
        make();
        std::stop_source source;
        int completions = 0;
        std::optional<MetricsFrame> result = MetricsFrame();
        scheduler->readOnce(c.id, source.get_token(), [&](std::optional<MetricsFrame> frame) {
            ++completions;
            result = std::move(frame);
        });
        // Not settle(): draining the poster here would hand over the memory frame before the
        // cancel.
        queue->runUntilIdle();
        queue->advance(c.cancelAfter);
        source.request_stop();
        // Brings the cpu reading to its second sample and then delivers both kinds of result.
        advance(1.0);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(result.has_value());
        scheduler.reset();
    }
    // Both readings did sample; only their frames were discarded.
    EXPECT_EQ(cpuLog->calls, 2);
    // The log covers both rounds of the loop, but only the second one read memory.
    EXPECT_EQ(memoryLog->calls, 1);
}

TEST_F(SchedulerTest, InvalidateVolumesReachesOnlyAnExistingDiskSampler) {
    make();
    scheduler->setDemand({MetricID::memory});
    scheduler->setRunning(true);
    settle();
    // With no disk sampler there is nothing to invalidate, and the call must not create one.
    scheduler->invalidateVolumes();
    settle();
    EXPECT_EQ(diskLog->created, 0);
    EXPECT_EQ(diskLog->invalidations, 0);

    scheduler->setDemand({MetricID::disk});
    settle();
    scheduler->invalidateVolumes();
    settle();
    // One and not two: the earlier call was not kept for the sampler created later.
    EXPECT_EQ(diskLog->invalidations, 1);
}
