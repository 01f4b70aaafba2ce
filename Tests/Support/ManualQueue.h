#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Vexa/Platform/SerialQueue.h"

namespace vexa::testing {

class FakeClock;

/// A serial queue on virtual time. Nothing runs until the test says so.
/// When given a FakeClock, advancing the queue advances the clock with it.
class ManualQueue final : public SerialQueue {
public:
    explicit ManualQueue(FakeClock* clock = nullptr) : clock_(clock) {}

    void post(Task task) override;
    void postAfter(double seconds, Task task) override;
    std::unique_ptr<RepeatingTimer> repeat(double period, double leeway, Task task) override;

    /// Runs every task that is due now, including those that due tasks post for now.
    void runUntilIdle();
    /// Moves virtual time forward by `seconds`, running each task when its deadline comes.
    void advance(double seconds);

    double now() const { return now_; }
    std::size_t pendingCount() const { return entries_.size(); }
    /// Periods and leeways of every repeat() call, in order.
    struct TimerRecord {
        double period;
        double leeway;
    };
    const std::vector<TimerRecord>& timers() const { return timers_; }

private:
    struct Entry {
        double deadline;
        std::uint64_t sequence;
        Task task;
    };
    void schedule(double deadline, Task task);
    bool runNextDue(double limit);
    void moveTo(double time);

    FakeClock* clock_;
    double now_ = 0;
    std::uint64_t nextSequence_ = 0;
    std::vector<Entry> entries_;
    std::vector<TimerRecord> timers_;
};

/// Collects main-thread work until the test drains it.
class ManualMainPoster final : public MainPoster {
public:
    void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
    /// Runs queued tasks, including ones they post, until none is left. Returns how many ran.
    std::size_t drain();
    std::size_t pendingCount() const { return tasks_.size(); }

private:
    std::vector<std::function<void()>> tasks_;
};

}  // namespace vexa::testing
