/*
 * Checks that work handed to the main queue, from this thread or another, waits for the event loop
 * and then runs on the main thread, and that a repeating timer stays silent once cancelled.
 * Nothing runs until a test turns the loop through the helper below.
 */
#include "Vexa/Platform/Qt/QtMainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <string>
#include <thread>
#include <vector>

namespace vexa {
namespace {

// Turns the event loop in short slices until `done` holds, and gives up with false after 10
// seconds. The condition is tested before the deadline, so a late success still counts.
bool runUntil(const std::function<bool()>& done) {
    QDeadlineTimer bound(10'000);
    while (!done()) {
        if (bound.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

TEST(QtMainQueueTest, WorkRunsOnTheMainThreadLaterAndDelayedWorkAfterItsDelay) {
    QtMainQueue queue;
    std::vector<std::string> ran;
    const auto main = QThread::currentThread();
    bool onMain = true;
    queue.postAfter(0.05, [&] { ran.push_back("late"); });
    queue.postAfter(0.01, [&] { ran.push_back("soon"); });
    std::thread other([&] {
        queue.post([&] {
            onMain = QThread::currentThread() == main;
            ran.push_back("posted");
        });
    });
    other.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs inside the call";
    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "soon", "late"}));
    EXPECT_TRUE(onMain);
}

TEST(QtMainQueueTest, ARepeatingTimerFiresAtOnceAndStopsWhenCancelled) {
    QtMainQueue queue;
    int fired = 0;
    auto timer = queue.repeat(0.01, 0, [&] { ++fired; });
    ASSERT_TRUE(runUntil([&] { return fired >= 3; }));
    // A tick already waiting in the loop must not get through either.
    timer->cancel();
    const int atCancel = fired;
    // Several periods later, behind work queued after the cancellation.
    bool later = false;
    queue.postAfter(0.05, [&] { later = true; });
    ASSERT_TRUE(runUntil([&] { return later; }));
    EXPECT_EQ(fired, atCancel);
}

}  // namespace
}  // namespace vexa
