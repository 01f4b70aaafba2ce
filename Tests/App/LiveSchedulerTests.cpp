#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "Vexa/App/LiveSampling.h"
#include "Vexa/MetricsEngine/Scheduler.h"
#include "Vexa/Platform/Linux/LinuxDiskSource.h"

using namespace vexa;

namespace {

/// Stands in for the main thread: the metrics queue posts here, the test thread runs the tasks.
class WaitingMainPoster final : public MainPoster {
public:
    void post(std::function<void()> task) override {
        {
            std::lock_guard guard(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_all();
    }
    /// Runs posted tasks until `done` holds or the deadline passes; returns whether it held.
    bool runUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!ready_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return done();
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

bool finiteRate(const std::optional<double>& rate) { return rate && std::isfinite(*rate) && *rate >= 0; }

}  // namespace

// The real queue, clock and samplers of this machine, for a few ticks: a sanity check of the
// wiring and of the values' ranges, not of exact readings.
TEST(LiveScheduler, DeliversFramesWithValuesInRange) {
    auto poster = std::make_shared<WaitingMainPoster>();
    std::vector<MetricsFrame> frames;
    const MetricIDSet domains{MetricID::cpu, MetricID::memory, MetricID::network, MetricID::disk};
    auto scheduler = std::make_unique<Scheduler>(
        0.25, domains, [&](MetricsFrame frame) { frames.push_back(std::move(frame)); },
        liveSchedulerEnvironment(poster));
    scheduler->setDemand(domains);
    scheduler->setRunning(true);

    // Generous: the ticks come every quarter second, but sanitizers and a busy machine slow them.
    bool enough = poster->runUntil([&] { return frames.size() >= 3; },
                                   std::chrono::steady_clock::now() + std::chrono::seconds(30));
    scheduler->setRunning(false);
    scheduler.reset();
    ASSERT_TRUE(enough) << "only " << frames.size() << " frames arrived";

    // The first frame has no CPU reading and no rates; later ones have both.
    const MetricsFrame& first = frames.front();
    EXPECT_FALSE(first.cpu);
    ASSERT_TRUE(first.memory);
    EXPECT_FALSE(first.battery);
    // Disk readings need at least one real disk; a machine without one has none.
    const bool hasDisks = !LinuxDiskSource().discoverDrivers().empty();
    ASSERT_EQ(first.disk.has_value(), hasDisks);
    if (hasDisks) {
        EXPECT_FALSE(first.disk->readBytesPerSecond);
    }

    for (std::size_t i = 1; i < frames.size(); ++i) {
        const MetricsFrame& frame = frames[i];
        ASSERT_TRUE(frame.cpu) << i;
        EXPECT_GE(frame.cpu->totalUsage, 0.0);
        EXPECT_LE(frame.cpu->totalUsage, 1.0 + 1e-9);
        EXPECT_FALSE(frame.cpu->perCoreUsage.empty());
        EXPECT_LE(frame.cpu->timestamp, frame.timestamp);

        ASSERT_TRUE(frame.memory) << i;
        const MemorySnapshot& memory = *frame.memory;
        EXPECT_GT(memory.total, 0u);
        EXPECT_LE(memory.used, memory.total);
        EXPECT_LE(memory.free, memory.total);
        EXPECT_EQ(memory.used, memory.app + memory.wired + memory.compressed);
        if (memory.swapTotal) {
            EXPECT_LE(*memory.swapUsed, *memory.swapTotal);
        }
        EXPECT_TRUE(memory.pressure);
        EXPECT_LE(memory.timestamp, frame.timestamp);

        // A machine without any interface but loopback has no network reading at all.
        if (frame.network) {
            EXPECT_FALSE(frame.network->interfaces.empty());
            if (frame.network->primaryInterface && frames[i - 1].network &&
                frames[i - 1].network->primaryInterface == frame.network->primaryInterface) {
                EXPECT_TRUE(finiteRate(frame.network->bytesInPerSecond));
                EXPECT_TRUE(finiteRate(frame.network->bytesOutPerSecond));
                EXPECT_GE(frame.network->totalBytesIn, frame.network->sessionBytesIn);
            }
        }

        if (!hasDisks) continue;
        ASSERT_TRUE(frame.disk) << i;
        EXPECT_TRUE(finiteRate(frame.disk->readBytesPerSecond));
        EXPECT_TRUE(finiteRate(frame.disk->writeBytesPerSecond));
        EXPECT_GE(frame.disk->totalReadBytes, frames[i - 1].disk->totalReadBytes);
        auto startup = frame.disk->startupVolume();
        ASSERT_TRUE(startup);
        EXPECT_GT(startup->total, 0);
        EXPECT_GE(startup->availableForImportantUsage, 0);
        EXPECT_LE(startup->availableForImportantUsage, startup->total);
    }
}
