/*
 * Checks which role QtSingleInstance reports when the program is started more than once, using
 * separate bus connections in place of separate processes. makeRunning() takes the name on `bus`
 * and records what it is handed in `opened` and `reopened`; later instances start on `service` and
 * compete for the same name.
 */
#include "Vexa/Platform/Qt/QtSingleInstance.h"

#include <QDBusConnectionInterface>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tests/PlatformDBus/BusFixture.h"

namespace vexa::testing {
namespace {

const QString identifier = QStringLiteral("vaz.uvarudorerur.vexa");
using Role = SingleInstance::Role;

/// Two starts of the program, each on its own connection to the session bus.
class QtSingleInstanceTest : public BusFixture {
protected:
    /// Starts an instance on `connection` and waits for its role.
    Role start(QtSingleInstance& instance, std::vector<std::string> urls = {}) {
        std::optional<Role> role;
        instance.start(std::move(urls), [&](Role r) { role = r; });
        EXPECT_TRUE(waitFor([&] { return role.has_value(); }));
        // A start that reports nothing also ends as `failed`, so it is the expectation above that
        // tells a timeout from a reported failure.
        return role.value_or(Role::failed);
    }

    std::unique_ptr<QtSingleInstance> makeRunning() {
        auto running = std::make_unique<QtSingleInstance>(bus, identifier);
        // The handlers are set before the start, because requests can come in as soon as the name
        // is owned.
        running->setHandlers([this](const std::vector<std::string>& urls) { opened.push_back(urls); },
                             [this] { ++reopened; });
        EXPECT_EQ(start(*running), Role::running);
        return running;
    }

    std::vector<std::vector<std::string>> opened;
    int reopened = 0;
};

TEST_F(QtSingleInstanceTest, ALaterStartHandsItsURLsOrAReopenToTheRunningOne) {
    auto running = makeRunning();

    QtSingleInstance second(service, identifier);
    EXPECT_EQ(start(second, {"vexa://panel/A1", "vexa://settings"}), Role::forwarded);
    // Both URLs arrive in one call and in order: one inner list with two entries.
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"vexa://panel/A1", "vexa://settings"}}));
    EXPECT_EQ(reopened, 0);

    QtSingleInstance third(service, identifier);
    EXPECT_EQ(start(third), Role::forwarded);
    // A start without URLs is passed on as a reopen, so `opened` keeps its single entry.
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(QtSingleInstanceTest, TheNameIsFreeAgainOnceTheRunningInstanceIsGone) {
    auto running = makeRunning();
    running.reset();
    // The next start must not meet the old owner, or it would try to forward to it, so the test
    // waits until the bus has dropped the name.
    ASSERT_TRUE(waitFor([&] { return !bus.interface()->isServiceRegistered(identifier).value(); }));
    QtSingleInstance next(service, identifier);
    EXPECT_EQ(start(next), Role::running);
}

TEST_F(QtSingleInstanceTest, WithoutABusTheProgramRunsAlone) {
    auto offline =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("offline"));
    ASSERT_FALSE(offline.isConnected());
    QtSingleInstance instance(offline, identifier);
    EXPECT_EQ(start(instance, {"vexa://settings"}), Role::alone);
    QDBusConnection::disconnectFromBus(QStringLiteral("offline"));
}

TEST_F(QtSingleInstanceTest, AnOwnerThatDoesNotAnswerMakesTheLaterStartFail) {
    // The stranger owns the name but exports no object here that could take the URLs.
    ASSERT_TRUE(stranger.registerService(identifier));
    QtSingleInstance instance(service, identifier);
    EXPECT_EQ(start(instance, {"vexa://settings"}), Role::failed);
}

}  // namespace
}  // namespace vexa::testing
