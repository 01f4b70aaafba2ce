#include "OstrelLink/LinkTimer.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace ostrellink {

namespace {

using Clock = std::chrono::steady_clock;

// What the timer's thread uses; shared with it, so the thread may outlive the timer object.
struct TimerQueue {
    std::mutex mutex;
    std::condition_variable changed;
    // Ordered by deadline, then by arrival.
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> work;
    std::uint64_t next = 0;
    bool stopping = false;

    void run() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (work.empty()) {
                changed.wait(lock);
                continue;
            }
            const auto first = work.begin();
            if (Clock::now() < first->first.first) {
                changed.wait_until(lock, first->first.first);
                continue;
            }
            auto due = std::move(first->second);
            work.erase(first);
            lock.unlock();
            due();
            due = nullptr;  // released outside the lock, like the call itself
            lock.lock();
        }
    }
};

// One thread that runs each piece of work at its deadline, in deadline order.
class UtilityTimer final : public LinkTimer {
public:
    ~UtilityTimer() override {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->stopping = true;
        }
        queue_->changed.notify_all();
        if (!thread_.joinable()) return;
        // Work may drop the last reference to the timer from the timer's own thread.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    double uptime() const override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    void after(double seconds, std::function<void()> work) override {
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        {
            std::lock_guard lock(queue_->mutex);
            if (queue_->stopping) return;
            queue_->work.emplace(std::make_pair(deadline, queue_->next++), std::move(work));
            if (!thread_.joinable()) thread_ = std::thread([queue = queue_] { queue->run(); });
        }
        queue_->changed.notify_all();
    }

private:
    std::shared_ptr<TimerQueue> queue_ = std::make_shared<TimerQueue>();
    std::thread thread_;
};

}  // namespace

std::shared_ptr<LinkTimer> LinkTimer::utility() {
    static const std::shared_ptr<LinkTimer> timer = std::make_shared<UtilityTimer>();
    return timer;
}

}  // namespace ostrellink
