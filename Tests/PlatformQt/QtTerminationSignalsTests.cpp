#include "Vexa/Platform/Qt/QtTerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>

namespace vexa {
namespace {

/// Runs the main loop until `done` holds; the bound only ends a test that would otherwise hang.
bool runUntil(const std::function<bool()>& done) {
    QDeadlineTimer bound(10'000);
    while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST(QtTerminationSignals, EachSignalRunsTheTerminationOnTheMainLoopNotInTheHandler) {
    for (const int signal : {SIGTERM, SIGINT}) {
        int terminations = 0;
        QtTerminationSignals signals_([&] { ++terminations; });
        ASSERT_TRUE(signals_.installed());
        std::raise(signal);
        EXPECT_EQ(terminations, 0) << "ran inside the signal handler";
        EXPECT_TRUE(runUntil([&] { return terminations == 1; })) << signal;
        // Two signals before the loop runs are one termination request each time it wakes.
        std::raise(signal);
        std::raise(signal);
        EXPECT_TRUE(runUntil([&] { return terminations >= 2; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(terminations, 2) << signal;
    }
}

TEST(QtTerminationSignals, ThePreviousHandlerComesBackAfterwards) {
    static int previousCalls = 0;
    auto* before = std::signal(SIGTERM, [](int) { ++previousCalls; });
    {
        QtTerminationSignals signals_([] {});
    }
    std::raise(SIGTERM);
    EXPECT_EQ(previousCalls, 1);
    std::signal(SIGTERM, before);
}

}  // namespace
}  // namespace vexa
