/*
 * Exercises serial queues in two forms: ManualQueue, where a test moves time itself with
 * advance(), and ThreadSerialQueue, with a real worker thread. The manual tests can therefore
 * compare exact firing times and orders, while the threaded ones share locals with the worker and
 * wait, with a bound, on a condition variable. Both forms must fire a repeating timer at once and
 * then again, and must drop a firing that was already queued when its timer is cancelled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/ManualQueue.h"
#include "Vexa/Platform/SerialQueue.h"

using namespace vexa;
using vexa::testing::FakeClock;
using vexa::testing::ManualMainPoster;
using vexa::testing::ManualQueue;

TEST(ManualQueue, RepeatFiresAtOnceThenEveryPeriod) {
    ManualQueue queue;
    std::vector<double> firings;
    auto timer = queue.repeat(2.0, 0.2, [&] { firings.push_back(queue.now()); });
    queue.runUntilIdle();
    queue.advance(5.0);
    // The firing at 0.0 comes from runUntilIdle(). Advancing by 5.0 then passes 2.0 and 4.0, while
    // 6.0 is still ahead.
    EXPECT_EQ(firings, (std::vector<double>{0.0, 2.0, 4.0}));
    ASSERT_EQ(queue.timers().size(), 1u);
    EXPECT_DOUBLE_EQ(queue.timers()[0].leeway, 0.2);
}

TEST(ManualQueue, CancelledTimerSkipsAnAlreadyQueuedFiring) {
    ManualQueue queue;
    int fired = 0;
    auto timer = queue.repeat(1.0, 0.2, [&] { ++fired; });
    // The first firing is queued but has not run yet.
    timer->cancel();
    queue.runUntilIdle();
    queue.advance(3.0);
    EXPECT_EQ(fired, 0);
}

TEST(ManualQueue, DestroyingTheHandleStopsTheTimer) {
    ManualQueue queue;
    int fired = 0;
    auto timer = queue.repeat(1.0, 0.2, [&] { ++fired; });
    queue.runUntilIdle();
    // The handle owns the timer, so dropping it has the effect of cancel(): the count stays at the
    // one firing that runUntilIdle() ran.
    timer.reset();
    queue.advance(3.0);
    EXPECT_EQ(fired, 1);
}

TEST(ManualQueue, DelayedTasksRunInDeadlineOrderAndMoveTheClock) {
    FakeClock clock;
    double startUptime = clock.uptime();
    ManualQueue queue(&clock);
    std::vector<int> order;
    queue.postAfter(1.0, [&] { order.push_back(2); });
    queue.post([&] { order.push_back(1); });
    // Shares its deadline with task 2, so the order of posting decides between them.
    queue.postAfter(1.0, [&] { order.push_back(3); });
    queue.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1}));
    queue.advance(1.0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(clock.uptime() - startUptime, 1.0);
}

TEST(ManualMainPoster, DrainRunsTasksTheyPostToo) {
    ManualMainPoster poster;
    std::vector<int> order;
    poster.post([&] {
        order.push_back(1);
        poster.post([&] { order.push_back(3); });
    });
    poster.post([&] { order.push_back(2); });
    // The count includes the task posted during the drain, which makes 3 from two outside posts.
    // That task joins the end of the line and so runs after task 2.
    EXPECT_EQ(poster.drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

namespace {
// Waits (for real, but bounded) until a condition holds; used only for the real thread queue.
template <typename Pred>
bool waitFor(std::mutex& m, std::condition_variable& cv, Pred pred) {
    // The caller must not hold m. The condition is tested before the first sleep, so a
    // notification sent earlier is not missed, and the result is false only if it still fails
    // after 10 seconds.
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), pred);
}
}  // namespace

TEST(ThreadSerialQueue, RunsTasksInOrderOnOneThread) {
    ThreadSerialQueue queue("test.queue");
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    bool sawQueueAsCurrent = true;
    for (int i = 0; i < 200; ++i) {
        // i is copied because the loop has moved on by the time the task runs; the other locals
        // are shared by reference and used under m.
        queue.post([&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            sawQueueAsCurrent = sawQueueAsCurrent && queue.isCurrent();
            cv.notify_all();
        });
    }
    ASSERT_TRUE(waitFor(m, cv, [&] { return order.size() == 200; }));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_TRUE(sawQueueAsCurrent);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(ThreadSerialQueue, CancelledRepeatingTimerDoesNotRunItsQueuedFiring) {
    ThreadSerialQueue queue("test.queue");
    std::mutex m;
    std::condition_variable cv;
    bool blockerStarted = false;
    bool release = false;
    std::atomic<int> fired{0};
    // Hold the worker so the timer's first firing is queued but cannot run yet.
    queue.post([&] {
        std::unique_lock lock(m);
        blockerStarted = true;
        cv.notify_all();
        // Waiting gives up m, which lets the test thread see blockerStarted and later set release
        // while the worker stays held here.
        cv.wait(lock, [&] { return release; });
    });
    ASSERT_TRUE(waitFor(m, cv, [&] { return blockerStarted; }));
    auto timer = queue.repeat(0.01, 0.2, [&] { ++fired; });
    timer->cancel();
    bool drained = false;
    // Queued behind the timer's firing, so once drained is set that firing has had its turn.
    // Without this marker, fired could be checked too early and be 0 for the wrong reason.
    queue.post([&] {
        std::lock_guard lock(m);
        drained = true;
        cv.notify_all();
    });
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitFor(m, cv, [&] { return drained; }));
    EXPECT_EQ(fired.load(), 0);
}

TEST(ThreadSerialQueue, RepeatFiresImmediatelyAndAgain) {
    ThreadSerialQueue queue("test.queue");
    std::mutex m;
    std::condition_variable cv;
    int fired = 0;
    auto timer = queue.repeat(0.005, 0.2, [&] {
        std::lock_guard lock(m);
        ++fired;
        cv.notify_all();
    });
    // One firing would only show the immediate start; the second and third show that the timer
    // repeats.
    ASSERT_TRUE(waitFor(m, cv, [&] { return fired >= 3; }));
    timer->cancel();
}

TEST(ThreadSerialQueue, ATaskMayDestroyItsOwnQueue) {
    // The poster may still be inside post() when the task frees the queue; the race is narrow, so
    // it is run many times for the sanitizers to see it.
    for (int round = 0; round < 100; ++round) {
        std::mutex m;
        std::condition_variable cv;
        bool destroyed = false;
        auto queue = std::make_unique<ThreadSerialQueue>("test.queue");
        ThreadSerialQueue* raw = queue.get();
        // The task owns the queue it runs on. The shared_ptr keeps the lambda copyable, which it
        // would not be with the unique_ptr captured directly, and raw is needed because queue is
        // empty after the move.
        raw->post([&, owned = std::make_shared<std::unique_ptr<ThreadSerialQueue>>(std::move(queue))] {
            owned->reset();  // the worker goes on with nothing of the destroyed queue but its own state
            std::lock_guard lock(m);
            destroyed = true;
            cv.notify_all();
        });
        ASSERT_TRUE(waitFor(m, cv, [&] { return destroyed; })) << round;
    }
}
