// Resident memory of a process that does nothing but run the scheduler with every domain
// demanded, tracked from release to release. Prints the maximum resident set size after the
// given number of ticks (default 60) at the given interval (default 1 s, the app's default).
//
//   SchedulerMemory [ticks] [interval-seconds]

#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "Vexa/App/LiveSampling.h"
#include "Vexa/MetricsEngine/Scheduler.h"

using namespace vexa;

namespace {

/// The main thread of this program: runs posted work until told to stop.
class LoopMainPoster final : public MainPoster {
public:
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }

    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

long maxResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    int ticks = argc > 1 ? std::atoi(argv[1]) : 60;
    double interval = argc > 2 ? std::atof(argv[2]) : 1.0;
    if (ticks <= 0 || !(interval > 0)) {
        std::fprintf(stderr, "usage: %s [ticks > 0] [interval-seconds > 0]\n", argv[0]);
        return 2;
    }

    const MetricIDSet everything = {MetricID::cpu,     MetricID::memory, MetricID::network,  MetricID::disk,
                                    MetricID::battery, MetricID::gpu,    MetricID::processes};
    auto poster = std::make_shared<LoopMainPoster>();
    int frames = 0;
    long afterFirstFrame = 0;
    MetricsFrame last;
    Scheduler scheduler(
        interval, everything,
        [&](MetricsFrame frame) {
            if (++frames == 1) afterFirstFrame = maxResidentKilobytes();
            last = std::move(frame);
        },
        liveSchedulerEnvironment(poster));
    scheduler.setDemand(everything);
    scheduler.setRunning(true);
    poster->runUntil([&] { return frames >= ticks; });
    scheduler.setRunning(false);

    std::printf("frames: %d at %.3g s\n", frames, interval);
    std::printf("last frame: cpu %s, memory %s, network %s, disk %s, battery %s, gpu %s, processes %s\n",
                last.cpu ? "yes" : "no", last.memory ? "yes" : "no", last.network ? "yes" : "no",
                last.disk ? "yes" : "no", last.battery ? "yes" : "no", last.gpu ? "yes" : "no",
                last.processes ? "yes" : "no");
    std::printf("max RSS after the first frame: %.1f MiB\n", static_cast<double>(afterFirstFrame) / 1024.0);
    std::printf("max RSS after %d frames:       %.1f MiB\n", frames,
                static_cast<double>(maxResidentKilobytes()) / 1024.0);
    return 0;
}
