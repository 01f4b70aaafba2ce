/*
 * Runs QtPowerState against a fake power profiles daemon on a message bus. A test exports the fake
 * object and then its name on the `service` connection, and only then calls start(), which creates
 * the object under test on `bus` and counts its notifications in `told`. Later profile changes are
 * sent as hand-made PropertiesChanged signals. Waiting for `told` to reach a number shows that a
 * change got through, while settle() is used where nothing should be reported.
 */
#include "Vexa/Platform/Qt/QtPowerState.h"

#include <memory>

#include "Tests/PlatformDBus/BusFixture.h"

namespace vexa::testing {

/// power-profiles-daemon under its current name.
class FakePowerProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)
public:
    QString activeProfile() const { return profile; }
    QString profile = QStringLiteral("balanced");
};

/// The same daemon under the name it had before.
class FakeOlderPowerProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)
public:
    QString activeProfile() const { return profile; }
    QString profile = QStringLiteral("balanced");
};

namespace {

struct Daemon {
    QString name;
    QString path;
};
const Daemon current{QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
                     QStringLiteral("/org/freedesktop/UPower/PowerProfiles")};
const Daemon older{QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles")};

class QtPowerStateTest : public BusFixture {
protected:
    void start() {
        power = std::make_unique<QtPowerState>(bus);
        observation = power->observe([this] { ++told; });
    }
    // The signal carries the interface name, the changed values and the list of invalidated names.
    // daemon.name can serve as the interface because both daemons use one string for their bus
    // name and their interface. The fake's own `profile` stays as it was.
    void changeProfile(const Daemon& daemon, const QString& profile) {
        emitSignal(service, daemon.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"),
                   {daemon.name, QVariantMap{{QStringLiteral("ActiveProfile"), profile}}, QStringList{}});
    }

    std::unique_ptr<QtPowerState> power;
    // Declared after `power`, so it is destroyed first, while the object it observes still exists.
    Observation observation;
    int told = 0;
};

TEST_F(QtPowerStateTest, FollowsThePowerSaverProfile) {
    FakePowerProfiles daemon;
    daemon.profile = QStringLiteral("power-saver");
    ASSERT_TRUE(service.registerObject(current.path, &daemon, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(service.registerService(current.name));
    start();
    EXPECT_FALSE(power->isLowPowerModeEnabled());  // until the daemon has answered
    ASSERT_TRUE(waitFor([&] { return told == 1; }));
    EXPECT_TRUE(power->isLowPowerModeEnabled());

    changeProfile(current, QStringLiteral("balanced"));
    ASSERT_TRUE(waitFor([&] { return told == 2; }));
    EXPECT_FALSE(power->isLowPowerModeEnabled());
    // Another profile that is not power saving is no change.
    changeProfile(current, QStringLiteral("performance"));
    // `told` is already 2, so waiting for that number would prove nothing; the signal needs time
    // to arrive before the count is checked.
    settle(service);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(power->isLowPowerModeEnabled());
}

TEST_F(QtPowerStateTest, FindsTheDaemonUnderItsOlderName) {
    FakeOlderPowerProfiles daemon;
    ASSERT_TRUE(service.registerObject(older.path, &daemon, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(service.registerService(older.name));
    start();
    // The fake answers "balanced", which gives no notification to wait for, and a signal sent
    // before the subscription is in place would be lost. So the sending is handed over together
    // with the condition that ends it.
    ASSERT_TRUE(
        sendUntilHeard([&] { changeProfile(older, QStringLiteral("power-saver")); }, [&] { return told == 1; }));
    EXPECT_TRUE(power->isLowPowerModeEnabled());
}

TEST_F(QtPowerStateTest, IgnoresProfilesAnnouncedByAnotherProgram) {
    FakePowerProfiles daemon;
    ASSERT_TRUE(service.registerObject(current.path, &daemon, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(service.registerService(current.name));
    start();
    ASSERT_TRUE(
        sendUntilHeard([&] { changeProfile(current, QStringLiteral("power-saver")); }, [&] { return told == 1; }));
    // Path, interface and contents match the genuine signal and only the sender differs. It claims
    // "balanced", so accepting it would switch low power mode off and fail the last check.
    emitSignal(
        stranger, current.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
        {current.name, QVariantMap{{QStringLiteral("ActiveProfile"), QStringLiteral("balanced")}}, QStringList{}});
    settle(stranger);
    EXPECT_TRUE(power->isLowPowerModeEnabled());
}

}  // namespace
}  // namespace vexa::testing

#include "QtPowerStateTests.moc"
