#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/MetricsEngine/SamplerFactory.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

class SamplingState;

/// What a scheduler runs on. Tests put a manual queue, a manual main poster, a fake clock and
/// scripted samplers here.
struct SchedulerEnvironment {
    /// Runs every use of a sampling state, and therefore every sampler call.
    std::shared_ptr<SerialQueue> queue;
    /// Hands frames back to the main thread.
    std::shared_ptr<MainPoster> mainPoster;
    /// Wall time for the frames' dates.
    std::shared_ptr<const Clock> clock;
    SamplerFactory factory;
};

/// Samples the demanded metric domains on a serial queue at the chosen interval and hands each
/// frame to `handler` on the main thread. Every operation is called on the main thread; a frame
/// sampled under an older configuration is dropped on arrival.
class Scheduler {
public:
    using FrameHandler = std::function<void(MetricsFrame)>;
    /// Receives the frame of a one-off reading, or none when the reading was cancelled.
    using ReadCompletion = std::function<void(std::optional<MetricsFrame>)>;

    /// `interval` is the base period in seconds and must be finite and above zero (a value that
    /// is not is replaced by 1 s). Starts idle: nothing runs until `setRunning(true)`.
    Scheduler(double interval, MetricIDSet registered, FrameHandler handler, SchedulerEnvironment environment);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Reconfigures when the period changes. A value that is not finite or not above zero is
    /// ignored and the current interval kept: it would arm a timer with no valid period.
    void setInterval(double seconds);
    /// Low-power mode doubles the period. Reconfigures on a change.
    void setLowPower(bool lowPower);
    /// Always reconfigures, also when the value is unchanged: running again samples at once.
    void setRunning(bool running);
    /// Samples the registered part of what `requested` expands to; reconfigures only on a change.
    void setDemand(const MetricIDSet& requested);

    /// Samples `id` alone with samplers of its own, whatever the running state and demand, and
    /// calls `completion` on the main thread: with the frame, or with none when `cancel` was
    /// requested before the reading started or by the time it ended. The completion is always
    /// called later, never from inside this call. cpu and network take a second sample one
    /// second after the first, since their readings need two; `combined` is not expanded and
    /// yields a frame without snapshots. The completion is not called if the scheduler's queue
    /// goes away before the reading ends.
    void readOnce(MetricID id, std::stop_token cancel, ReadCompletion completion);

    /// Makes the disk sampler re-read the mounted volumes at its next sample (after a mount or
    /// unmount); does nothing while the disk domain has no sampler.
    void invalidateVolumes();

private:
    // Main-thread state that queued work may outlive the scheduler with; held weakly there.
    struct Delivery {
        std::int64_t generation = 0;
        FrameHandler handler;
    };

    void configure();

    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<MainPoster> mainPoster_;
    std::shared_ptr<const Clock> clock_;
    SamplerFactory factory_;
    std::unique_ptr<RepeatingTimer> timer_;
    double interval_;
    bool lowPower_ = false;
    bool running_ = false;
    MetricIDSet demand_;
    const MetricIDSet registered_;
    std::shared_ptr<SamplingState> state_;
    std::shared_ptr<Delivery> delivery_;
};

}  // namespace vexa
