#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace vexa {

/// A repeating timer armed on a serial queue. Cancelling (or destroying the handle) stops it;
/// a firing that was already queued is skipped once the timer is cancelled.
class RepeatingTimer {
public:
    RepeatingTimer() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}
    ~RepeatingTimer() { cancel(); }
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void cancel() { cancelled_->store(true); }
    bool isCancelled() const { return cancelled_->load(); }
    /// The flag the queue checks before each firing; shared so the queue never outlives it.
    std::shared_ptr<std::atomic<bool>> flag() const { return cancelled_; }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

/// Runs tasks one at a time, in submission order for tasks due at the same moment.
class SerialQueue {
public:
    using Task = std::function<void()>;
    virtual ~SerialQueue() = default;

    virtual void post(Task task) = 0;
    virtual void postAfter(double seconds, Task task) = 0;
    /// Fires at once, then every `period` seconds until cancelled. `leeway` is how late a firing
    /// may be so that wake-ups can be coalesced.
    virtual std::unique_ptr<RepeatingTimer> repeat(double period, double leeway, Task task) = 0;
};

/// The real queue: one std::thread working through a deadline heap on steady_clock.
class ThreadSerialQueue final : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string label);
    ~ThreadSerialQueue() override;

    void post(Task task) override;
    void postAfter(double seconds, Task task) override;
    std::unique_ptr<RepeatingTimer> repeat(double period, double leeway, Task task) override;

    /// Whether the calling thread is this queue's worker.
    bool isCurrent() const;

private:
    struct Impl;
    // Shared with the worker thread, which may outlive this object when a task destroys its own queue.
    std::shared_ptr<Impl> impl_;
};

/// Hands work to the application's main thread.
class MainPoster {
public:
    virtual ~MainPoster() = default;
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace vexa
