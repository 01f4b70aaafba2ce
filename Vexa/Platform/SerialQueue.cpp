/*
 * Runs posted tasks one after another on a single worker thread, ordered by due time and then by
 * posting order. Immediate, delayed and repeating work alike goes through schedule, which pushes
 * an entry on the heap under the mutex and wakes the loop in run. A repeating timer has one entry
 * queued at a time and adds its successor after firing. Destruction sets stopping, so the worker
 * ends after the task in hand and whatever is still queued never runs.
 */
#include "Vexa/Platform/SerialQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace vexa {

namespace {
using SteadyClock = std::chrono::steady_clock;

SteadyClock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

struct ThreadSerialQueue::Impl : std::enable_shared_from_this<ThreadSerialQueue::Impl> {
    struct Entry {
        SteadyClock::time_point deadline;
        std::uint64_t sequence;
        Task task;
        // Used through std::greater, this puts the earliest deadline on top of the heap; of two
        // equal deadlines, the lower sequence runs first.
        bool operator>(const Entry& other) const {
            if (deadline != other.deadline) return deadline > other.deadline;
            return sequence > other.sequence;
        }
    };

    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    std::uint64_t nextSequence = 0;
    bool stopping = false;
    std::thread worker;

    // Static with an owning pointer: the task may destroy the queue, and with it the last other
    // reference to this state, as soon as the lock is released, while the poster still notifies.
    static void schedule(std::shared_ptr<Impl> self, SteadyClock::time_point deadline, Task task) {
        {
            std::lock_guard lock(self->mutex);
            self->heap.push(Entry{deadline, self->nextSequence++, std::move(task)});
        }
        self->wake.notify_one();
    }

    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            if (stopping) return;
            if (heap.empty()) {
                wake.wait(lock);
                continue;
            }
            auto deadline = heap.top().deadline;
            if (SteadyClock::now() < deadline) {
                // A newly posted entry may be due sooner, so the loop looks at the top again after
                // waking.
                wake.wait_until(lock, deadline);
                continue;
            }
            // top() is const, hence the cast; moving only the task leaves deadline and sequence
            // intact for the comparisons in pop().
            Task task = std::move(const_cast<Entry&>(heap.top()).task);
            heap.pop();
            // Running unlocked lets the task post to this queue, or destroy it, without
            // deadlocking on the mutex.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    // Re-arms itself after each firing; the shared flag stops it after cancel().
    void fireRepeating(std::shared_ptr<std::atomic<bool>> cancelled, SteadyClock::time_point deadline,
                       SteadyClock::duration period, std::shared_ptr<Task> task) {
        if (cancelled->load()) return;
        (*task)();
        if (cancelled->load()) return;
        auto next = deadline + period;
        // A firing that ran very late does not make the timer race to catch up.
        auto now = SteadyClock::now();
        // With a 1 s period, a firing due at 10 s that ends at 13.5 s is followed by one due at
        // 13.5 s, and the 11, 12 and 13 s slots are dropped; one ending at 10.2 s keeps the 11 s
        // slot.
        if (next < now) next = now;
        schedule(shared_from_this(), next,
                 [this, cancelled, next, period, task] { fireRepeating(cancelled, next, period, task); });
    }
};

ThreadSerialQueue::ThreadSerialQueue(std::string label) : impl_(std::make_shared<Impl>()) {
    impl_->label = std::move(label);
    impl_->worker = std::thread([impl = impl_] { impl->run(); });
}

ThreadSerialQueue::~ThreadSerialQueue() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->worker.joinable()) {
        // A thread cannot join itself, so a worker whose task destroys the queue is detached and
        // finishes on its own reference to the state.
        if (impl_->worker.get_id() == std::this_thread::get_id()) {
            impl_->worker.detach();
        } else {
            impl_->worker.join();
        }
    }
}

void ThreadSerialQueue::post(Task task) { Impl::schedule(impl_, SteadyClock::now(), std::move(task)); }

void ThreadSerialQueue::postAfter(double seconds, Task task) {
    Impl::schedule(impl_, SteadyClock::now() + toDuration(seconds), std::move(task));
}

std::unique_ptr<RepeatingTimer> ThreadSerialQueue::repeat(double period, double /*leeway*/, Task task) {
    auto timer = std::make_unique<RepeatingTimer>();
    auto cancelled = timer->flag();
    auto shared = std::make_shared<Task>(std::move(task));
    auto first = SteadyClock::now();
    auto step = toDuration(period);
    // The firings run on the worker, which keeps the state alive while it runs.
    Impl* impl = impl_.get();
    Impl::schedule(impl_, first,
                   [impl, cancelled, first, step, shared] { impl->fireRepeating(cancelled, first, step, shared); });
    return timer;
}

bool ThreadSerialQueue::isCurrent() const { return impl_->worker.get_id() == std::this_thread::get_id(); }

}  // namespace vexa
