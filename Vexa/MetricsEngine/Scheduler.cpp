#include "Vexa/MetricsEngine/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "Vexa/MetricsEngine/SamplingPolicy.h"
#include "Vexa/MetricsEngine/SamplingState.h"

namespace vexa {

namespace {

constexpr double minimumLeeway = 0.2;
constexpr double leewayShareOfPeriod = 0.1;
constexpr double fallbackInterval = 1.0;
// Counters that need two readings (CPU ticks, interface bytes) get this far apart in a one-off read.
constexpr double secondSampleDelay = 1.0;

bool isUsableInterval(double seconds) { return std::isfinite(seconds) && seconds > 0; }

// The queue takes seconds; the leeway is kept to whole nanoseconds as a dispatch timer would.
double leewayFor(double period) {
    double nanoseconds = std::round(std::max(minimumLeeway, period * leewayShareOfPeriod) * 1e9);
    return nanoseconds / 1e9;
}

}  // namespace

Scheduler::Scheduler(double interval, MetricIDSet registered, FrameHandler handler, SchedulerEnvironment environment)
    : queue_(std::move(environment.queue)),
      mainPoster_(std::move(environment.mainPoster)),
      clock_(std::move(environment.clock)),
      factory_(std::move(environment.factory)),
      interval_(isUsableInterval(interval) ? interval : fallbackInterval),
      registered_(std::move(registered)),
      state_(std::make_shared<SamplingState>(factory_, clock_)),
      delivery_(std::make_shared<Delivery>()) {
    MetricIDSet initial = registered_;
    initial.erase(MetricID::processes);
    demand_ = SamplingPolicy::demand(initial);
    delivery_->handler = std::move(handler);
}

// Dropping the timer handle cancels it; queued work holds the delivery state only weakly.
Scheduler::~Scheduler() = default;

void Scheduler::setInterval(double seconds) {
    if (!isUsableInterval(seconds) || seconds == interval_) return;
    interval_ = seconds;
    configure();
}

void Scheduler::setLowPower(bool lowPower) {
    if (lowPower == lowPower_) return;
    lowPower_ = lowPower;
    configure();
}

void Scheduler::setRunning(bool running) {
    running_ = running;
    configure();
}

void Scheduler::setDemand(const MetricIDSet& requested) {
    MetricIDSet expanded = SamplingPolicy::demand(requested);
    MetricIDSet result;
    std::set_intersection(registered_.begin(), registered_.end(), expanded.begin(), expanded.end(),
                          std::inserter(result, result.end()));
    if (result == demand_) return;
    demand_ = std::move(result);
    configure();
}

void Scheduler::configure() {
    std::int64_t generation = ++delivery_->generation;
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    MetricIDSet effective = running_ ? demand_ : MetricIDSet{};

    // Queued ahead of the new timer's first tick, so samplers of domains that left the demand
    // are gone before anything samples again.
    queue_->post([state = state_, effective] { state->retainOnly(effective); });

    if (!running_ || effective.empty()) return;

    double period = interval_ * (lowPower_ ? 2.0 : 1.0);
    // The tick runs on the queue, so the queue outlives it and may be borrowed.
    SerialQueue* queue = queue_.get();
    timer_ = queue_->repeat(period, leewayFor(period),
                            [state = state_, effective, queue, poster = mainPoster_,
                             delivery = std::weak_ptr<Delivery>(delivery_), generation] {
                                MetricsFrame frame = state->sample(effective, *queue);
                                poster->post([delivery, generation, frame = std::move(frame)]() mutable {
                                    auto target = delivery.lock();
                                    if (target && target->generation == generation) target->handler(std::move(frame));
                                });
                            });
}

void Scheduler::readOnce(MetricID id, std::stop_token cancel, ReadCompletion completion) {
    auto poster = mainPoster_;
    if (cancel.stop_requested()) {
        poster->post([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }

    // Not expanded through the policy: `combined` yields a frame without snapshots.
    MetricIDSet domains{id};
    bool needsTwoSamples = id == MetricID::cpu || id == MetricID::network;
    // The completion is moved, not copied, into the main-thread task, so whatever it captures is
    // released on the main thread and never on the sampling queue.
    auto pending = std::make_shared<ReadCompletion>(std::move(completion));
    auto finish = [poster, cancel, pending](MetricsFrame frame) {
        poster->post([cancel, completion = std::move(*pending), frame = std::move(frame)]() mutable {
            if (cancel.stop_requested()) {
                completion(std::nullopt);
            } else {
                completion(std::move(frame));
            }
        });
    };

    SerialQueue* queue = queue_.get();
    queue_->post([factory = factory_, clock = clock_, queue, domains, needsTwoSamples, finish = std::move(finish)] {
        // A state of its own: the timer's samplers and their previous counters stay untouched.
        auto state = std::make_shared<SamplingState>(factory, clock);
        MetricsFrame first = state->sample(domains, *queue);
        if (!needsTwoSamples) {
            finish(std::move(first));
            return;
        }
        // A delayed submission, not a wait: ticks keep running in between.
        queue->postAfter(secondSampleDelay,
                         [state, domains, queue, finish] { finish(state->sample(domains, *queue)); });
    });
}

void Scheduler::invalidateVolumes() {
    queue_->post([state = state_] { state->invalidateVolumes(); });
}

}  // namespace vexa
