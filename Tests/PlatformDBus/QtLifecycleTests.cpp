/*
 * Drives QtLifecycle over a private session bus on which the test itself plays the login manager,
 * the login session and the screen saver. The fixture exports the fakes on `service`, start()
 * hooks a recorder to the pause reports, and signals then travel through the bus and the main loop
 * before they show up in `events`. Since that path is asynchronous, tests wait for a report they
 * expect, and call settle() before checking that an unwanted one did not come. Volume changes are
 * tested apart, against the mount table of a helper process.
 */
#include "Vexa/Platform/Qt/QtLifecycle.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <string>
#include <vector>

#include "Tests/PlatformDBus/BusFixture.h"

namespace vexa::testing {

/// logind's manager as far as the lifecycle asks it: the caller's session.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    // Keeps the requested name for the test to check. The path returned must equal sessionPath,
    // where the fake session is exported, or the lifecycle would be sent to an object that does
    // not exist.
    QDBusObjectPath GetSession(const QString& name) {
        asked = name;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31"));
    }

public:
    QString asked;
};

// Exported through its properties only: a D-Bus read of Active is answered from isActive. Setting
// isActive sends no signal, so a test has to send the change itself.
class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
public:
    bool active() const { return isActive; }
    bool isActive = true;
};

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");

class QtLifecycleTest : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        // A skip in the base SetUp() only returns from that function, so without this check the
        // registrations below would run with no bus and fail.
        if (IsSkipped()) return;
        ASSERT_TRUE(service.registerObject(managerPath, &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerObject(sessionPath, &session, QDBusConnection::ExportAllProperties));
        // The names come after the objects, so whoever sees a name appear finds its objects
        // already there. The screen saver has a name but no object, as the tests only send its
        // signal.
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.gnome.ScreenSaver")));
    }

    /// Starts the lifecycle and records what it reports as "begin system", "end screens", …
    void start(const std::string& mountTable = "/proc/self/mountinfo") {
        lifecycle = std::make_unique<QtLifecycle>(bus, bus, mountTable);
        observation = lifecycle->observePauses([this](const std::string& r) { events.push_back("begin " + r); },
                                               [this](const std::string& r) { events.push_back("end " + r); });
    }

    // logind sends true before the machine sleeps and false after it wakes, which should begin and
    // end the "system" pause.
    void sleepSignal(bool sleeping) {
        emitSignal(service, managerPath, QStringLiteral("org.freedesktop.login1.Manager"),
                   QStringLiteral("PrepareForSleep"), {sleeping});
    }
    // `changed` carries new values, `invalidated` only the names of properties whose value must be
    // fetched. The sender is a parameter so that a program other than the service can send the
    // same signal.
    void sessionSignal(QDBusConnection from, const QVariantMap& changed, const QStringList& invalidated = {}) {
        emitSignal(from, sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"),
                   {QStringLiteral("org.freedesktop.login1.Session"), changed, invalidated});
    }
    void screenSaverSignal(QDBusConnection from, bool active) {
        emitSignal(from, QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                   QStringLiteral("ActiveChanged"), {active});
    }

    FakeLoginManager manager;
    FakeLoginSession session;
    std::unique_ptr<QtLifecycle> lifecycle;
    Observation observation;
    std::vector<std::string> events;
};

TEST_F(QtLifecycleTest, EachSourceBeginsAndEndsItsPause) {
    start();
    // Each source subscribes after its own asynchronous start; the first signal of each is
    // repeated until heard, the rest go once.
    ASSERT_TRUE(sendUntilHeard([&] { sleepSignal(true); }, [&] { return !events.empty(); }));
    sleepSignal(false);
    settle(service);
    // With "auto" the choice of session is left to logind, so the lifecycle needs no session id of
    // its own.
    EXPECT_EQ(manager.asked, QStringLiteral("auto"));
    ASSERT_TRUE(sendUntilHeard(
        [&] {
            sessionSignal(service, {{QStringLiteral("Active"), false}});
        },
        [&] { return events.size() == 3; }));
    sessionSignal(service, {{QStringLiteral("Active"), true}});
    settle(service);
    ASSERT_TRUE(sendUntilHeard([&] { screenSaverSignal(service, true); }, [&] { return events.size() == 5; }));
    screenSaverSignal(service, false);
    settle(service);
    // The exact list also rules out doubled reports: sendUntilHeard() may send the same state
    // several times, yet only one "begin" may follow.
    EXPECT_EQ(events, (std::vector<std::string>{"begin system", "end system", "begin session", "end session",
                                                "begin screens", "end screens"}));
}

TEST_F(QtLifecycleTest, ASessionChangeThatOnlyInvalidatesActiveIsReadBack) {
    start();
    ASSERT_TRUE(sendUntilHeard(
        [&] {
            sessionSignal(service, {{QStringLiteral("Active"), false}});
        },
        [&] { return !events.empty(); }));
    // Set before the signal goes out, because the signal names Active without its value and the
    // lifecycle has to ask for it.
    session.isActive = true;
    sessionSignal(service, {}, {QStringLiteral("Active")});
    // settle() would not be enough here: the read is a further round trip that starts only after
    // the signal arrives. Running the main loop lets the fake answer and the reply come in.
    ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), "end session");
    // Another property changing says nothing about the session.
    sessionSignal(service, {{QStringLiteral("IdleHint"), true}});
    settle(service);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(QtLifecycleTest, SignalsFromAProgramThatDoesNotOwnTheServiceAreIgnored) {
    start();
    // All three pauses are begun first. That proves each subscription is live, and it makes every
    // signal from `stranger` below a real change that would add an "end" if it were accepted.
    ASSERT_TRUE(sendUntilHeard([&] { screenSaverSignal(service, true); }, [&] { return !events.empty(); }));
    ASSERT_TRUE(sendUntilHeard([&] { sleepSignal(true); }, [&] { return events.size() == 2; }));
    ASSERT_TRUE(sendUntilHeard(
        [&] {
            sessionSignal(service, {{QStringLiteral("Active"), false}});
        },
        [&] { return events.size() == 3; }));

    screenSaverSignal(stranger, false);
    emitSignal(stranger, managerPath, QStringLiteral("org.freedesktop.login1.Manager"),
               QStringLiteral("PrepareForSleep"), {false});
    sessionSignal(stranger, {{QStringLiteral("Active"), true}});
    // The fence has to come from `stranger` as well, since the bus keeps order only among messages
    // of one sender.
    settle(stranger);
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(QtLifecycleTest, WithoutAnyServiceNothingIsReportedAndNothingFails) {
    // Only the names are given up, before the lifecycle starts; the signals below still go out,
    // from a connection that no longer owns them.
    service.unregisterService(QStringLiteral("org.freedesktop.login1"));
    service.unregisterService(QStringLiteral("org.gnome.ScreenSaver"));
    start("/nonexistent/mountinfo");
    Observation volumes = lifecycle->observeVolumes([&] { events.push_back("volumes"); });
    sleepSignal(true);
    screenSaverSignal(service, true);
    settle(service);
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());
}

// The watch follows the real mount table of a helper process that has a mount namespace of its
// own, so the test can mount there without touching the machine's mounts.
TEST_F(QtLifecycleTest, MountsAndUnmountsInTheWatchedTableAreReported) {
    const auto unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) GTEST_SKIP() << "no unshare";
    const QString dir = QStringLiteral("/tmp/meridune-mount-%1").arg(QCoreApplication::applicationPid());
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Says "ready" once in its namespace, then mounts on each line it reads and unmounts on the next.
    helper.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                           QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mkdir -p %1 && echo ready && read a && mount -t tmpfs meridune %1 && echo "
                                          "mounted && read b && umount %1 && echo unmounted && read c")
                               .arg(dir)});
    ASSERT_TRUE(helper.waitForStarted());
    // A helper that is refused a namespace exits without printing. Watching for that too leads to
    // the skip below instead of running into the time limit.
    ASSERT_TRUE(waitFor([&] { return helper.canReadLine() || helper.state() == QProcess::NotRunning; }));
    if (helper.readLine().trimmed() != "ready") GTEST_SKIP() << "no mount namespace here";

    // unshare replaces itself with the shell, so this process id leads to the mount table of the
    // private namespace, which exists by now because "ready" has been read.
    lifecycle = std::make_unique<QtLifecycle>(
        bus, bus, QStringLiteral("/proc/%1/mountinfo").arg(helper.processId()).toStdString());
    int changes = 0;
    Observation volumes = lifecycle->observeVolumes([&] { ++changes; });

    // Each newline releases the helper's next read. Waiting for the count before sending another
    // keeps the mount and the unmount from merging into one change.
    helper.write("\n");
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    helper.write("\n");
    ASSERT_TRUE(waitFor([&] { return changes == 2; }));
    helper.write("\n");
    helper.waitForFinished();
    // Only the mounts were private to the helper; the directory was made in the shared file system
    // and outlives it.
    QDir().rmdir(dir);
}

}  // namespace
}  // namespace vexa::testing

#include "QtLifecycleTests.moc"
