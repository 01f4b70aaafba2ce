#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <functional>

namespace vexa::testing {

/// Connections to the test's private session bus: `bus` is the one the code under test uses (in
/// place of the system bus, too), `service` plays the desktop's services, `stranger` is any other
/// program on the bus.
class BusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"));
    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));

    /// Runs the main loop until `done` holds. The bound only ends a test that would otherwise hang.
    static bool waitFor(const std::function<bool()>& done, int boundMilliseconds = 10'000) {
        QDeadlineTimer bound(boundMilliseconds);
        while (!done()) {
            if (bound.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    /// Returns once everything `from` sent to `bus` before has reached the main thread: the bus
    /// keeps one sender's messages to one receiver in order, so a round trip behind them is a fence.
    void settle(QDBusConnection from) {
        auto ping = QDBusMessage::createMethodCall(bus.baseService(), QStringLiteral("/"),
                                                   QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        from.call(ping);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    static void emitSignal(QDBusConnection from, const QString& path, const QString& interface, const QString& member,
                           const QVariantList& arguments) {
        auto message = QDBusMessage::createSignal(path, interface, member);
        message.setArguments(arguments);
        from.send(message);
    }

    /// Sends a signal until the code under test has heard it (`heard`), since the code subscribes
    /// only after its own asynchronous start; a signal it has not subscribed to yet is lost.
    bool sendUntilHeard(const std::function<void()>& send, const std::function<bool()>& heard) {
        QDeadlineTimer bound(10'000);
        while (!heard()) {
            if (bound.hasExpired()) return false;
            send();
            settle(service);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
};

}  // namespace vexa::testing
