/*
 * Runs queued tasks on virtual time in one thread. Posting, delaying and repeating all end in
 * schedule(), and runNextDue() takes out the earliest entry, moves time to its deadline and runs
 * it. The public run methods differ in the limit they pass to it.
 */
#include "Tests/Support/ManualQueue.h"

#include <algorithm>

#include "Tests/Support/FakeClock.h"

namespace vexa::testing {

void ManualQueue::schedule(double deadline, Task task) {
    entries_.push_back(Entry{deadline, nextSequence_++, std::move(task)});
}

void ManualQueue::post(Task task) { schedule(now_, std::move(task)); }

void ManualQueue::postAfter(double seconds, Task task) { schedule(now_ + seconds, std::move(task)); }

std::unique_ptr<RepeatingTimer> ManualQueue::repeat(double period, double leeway, Task task) {
    timers_.push_back(TimerRecord{period, leeway});
    auto timer = std::make_unique<RepeatingTimer>();
    auto cancelled = timer->flag();
    auto shared = std::make_shared<Task>(std::move(task));
    auto fire = std::make_shared<std::function<void(double)>>();
    // The function refers to itself weakly, since a strong reference would form a cycle and never
    // be freed. Pending entries hold the strong one.
    std::weak_ptr<std::function<void(double)>> weakFire = fire;
    *fire = [this, cancelled, period, shared, weakFire](double deadline) {
        if (cancelled->load()) return;
        (*shared)();
        // Checked again because the task may have cancelled its own timer.
        if (cancelled->load()) return;
        if (auto again = weakFire.lock()) {
            // Counts from the deadline, so firings do not drift: with period 2 started at 0,
            // advance(5) fires at 0, 2 and 4.
            schedule(deadline + period, [again, deadline, period] { (*again)(deadline + period); });
        }
    };
    double first = now_;
    schedule(first, [fire, first] { (*fire)(first); });
    return timer;
}

bool ManualQueue::runNextDue(double limit) {
    auto it = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        // Equal deadlines run in posting order.
        return a.deadline != b.deadline ? a.deadline < b.deadline : a.sequence < b.sequence;
    });
    if (it == entries_.end() || it->deadline > limit) return false;
    // Taken out before running, because the task may post and so reallocate the entries.
    Entry entry = std::move(*it);
    entries_.erase(it);
    if (entry.deadline > now_) moveTo(entry.deadline);
    entry.task();
    return true;
}

void ManualQueue::moveTo(double time) {
    if (clock_ != nullptr) clock_->advance(time - now_);
    now_ = time;
}

void ManualQueue::runUntilIdle() {
    while (runNextDue(now_)) {
    }
}

void ManualQueue::advance(double seconds) {
    double target = now_ + seconds;
    while (runNextDue(target)) {
    }
    if (target > now_) moveTo(target);
}

std::size_t ManualMainPoster::drain() {
    std::size_t ran = 0;
    while (!tasks_.empty()) {
        // Tasks posted while the batch runs land in tasks_ and form the next batch.
        auto batch = std::move(tasks_);
        tasks_.clear();
        for (auto& task : batch) {
            task();
            ++ran;
        }
    }
    return ran;
}

}  // namespace vexa::testing
