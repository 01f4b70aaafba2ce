/*
 * Runs the program's real start and end against a session bus, with a delegate that records its
 * callbacks as strings. Exit code and recorded order together show which path a start took. The
 * fixture's two bus connections stand for two processes: the one that claims the identifier first
 * is the running program, and a start from the other hands its URLs over to it. Callbacks given to
 * a start, or run at launch, trigger the next step from inside the event loop, because the call
 * under test does not return before the program ends.
 */
#include "Vexa/App/Program.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "Vexa/App/ApplicationDelegate.h"
#include "Vexa/Platform/Qt/QtSingleInstance.h"

namespace vexa {
namespace {

const QString identifier = QStringLiteral("vaz.uvarudorerur.vexa");
using Role = SingleInstance::Role;
using Calls = std::vector<std::string>;

class RecordingDelegate final : public ApplicationDelegate {
public:
    // The launch is recorded before the hook runs, so whatever the hook sets off is listed after
    // "launched".
    void applicationDidFinishLaunching() override {
        calls.push_back("launched");
        if (onLaunch) onLaunch();
    }
    void applicationOpenURLs(const std::vector<std::string>& urls) override {
        for (const auto& url : urls) calls.push_back("open " + url);
    }
    bool applicationShouldHandleReopen(bool) override {
        calls.push_back("reopen");
        return false;
    }
    void applicationWillTerminate() override { calls.push_back("terminate"); }

    Calls calls;
    std::function<void()> onLaunch;
};

/// Each test runs the real event loop; this ends a test that would otherwise never return.
class ProgramTest : public ::testing::Test {
protected:
    // The exit code 99 matches no expected result, so a run cut short by the timer fails its
    // comparison.
    void SetUp() override {
        if (!bus.isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        QTimer::singleShot(20'000, qApp, [] { QCoreApplication::exit(99); });
    }
    // Qt hands back an existing connection for a name it knows. Removing the name lets the next
    // test open a new one.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("later")); }

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection later = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("later"));
};

TEST_F(ProgramTest, TheRunningProgramHearsLaterStartsAndEndsCleanlyOnSIGTERM) {
    QtSingleInstance instance(bus, identifier);
    RecordingDelegate delegate;
    QtSingleInstance second(later, identifier);
    QtSingleInstance third(later, identifier);
    // The third start waits for the second's answer and the signal for the third's, which fixes
    // the order of the last three records. The second start's https address is not passed on, and
    // the third, having no URLs, arrives as "reopen".
    delegate.onLaunch = [&] {
        second.start({"vexa://panel/B", "https://example.org/"},
                     [&](Role) { third.start({}, [&](Role) { std::raise(SIGTERM); }); });
    };
    EXPECT_EQ(runProgram({"/usr/bin/meridune", "vexa://settings", "-VexaInterval", "1"}, delegate, instance), 0);
    EXPECT_EQ(delegate.calls,
              (Calls{"open vexa://settings", "launched", "open vexa://panel/B", "reopen", "terminate"}));
}

TEST_F(ProgramTest, TheRunningProgramEndsCleanlyWhenItsSessionBusGoesAway) {
    // A bus of the test's own, so that stopping it ends no one else's session.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForReadyRead(10'000));
    const auto address = QString::fromUtf8(daemon.readLine().trimmed());
    {
        // The inner scope releases the instance and this handle before the connection's name is
        // removed below.
        QDBusConnection session = QDBusConnection::connectToBus(address, QStringLiteral("ending"));
        ASSERT_TRUE(session.isConnected());
        QtSingleInstance instance(session, identifier);
        RecordingDelegate delegate;
        delegate.onLaunch = [&] { daemon.kill(); };
        EXPECT_EQ(runProgram({"/usr/bin/meridune"}, delegate, instance), 0);
        EXPECT_EQ(delegate.calls, (Calls{"launched", "terminate"}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("ending"));
    daemon.waitForFinished();
}

TEST_F(ProgramTest, ALaterStartHandsOverAndEndsWithoutLaunching) {
    QtSingleInstance running(later, identifier);
    Calls opened;
    // This instance stands in for the running program, so URLs handed over end up in opened.
    running.setHandlers([&](const std::vector<std::string>& urls) { opened = urls; }, [] {});
    bool claimed = false;
    // The role is reported through a callback, so events are processed until the name is held;
    // otherwise the start below could claim it first.
    running.start({}, [&](Role role) { claimed = role == Role::running; });
    while (!claimed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

    QtSingleInstance instance(bus, identifier);
    RecordingDelegate delegate;
    EXPECT_EQ(runProgram({"/usr/bin/meridune", "vexa://show/A"}, delegate, instance), 0);
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(opened, Calls{"vexa://show/A"});
}

TEST_F(ProgramTest, ALaterStartWhoseHandOverFailsEndsWithAnError) {
    ASSERT_TRUE(later.registerService(identifier));  // holds the name but serves nothing
    QtSingleInstance instance(bus, identifier);
    RecordingDelegate delegate;
    // A hand-over that worked ends with 0, so 1 tells the caller that nobody took the request.
    EXPECT_EQ(runProgram({"/usr/bin/meridune"}, delegate, instance), 1);
    EXPECT_TRUE(delegate.calls.empty());
}

}  // namespace
}  // namespace vexa
