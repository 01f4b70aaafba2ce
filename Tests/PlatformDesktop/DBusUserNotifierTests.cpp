/*
 * Sends notifications through DBusUserNotifier to a small notification server in the same process
 * and checks what arrives, what is logged and which authorizations are granted. serve() puts the
 * server on its own session bus connection, and a test may post before calling it to see the case
 * without a server. Posts go through SmartRevealNotifications to whichever notifier setCurrent()
 * installed, so that call has to come first. Answers come back through the event loop, which is
 * why the tests wait with qWaitFor instead of checking at once.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "Tests/Support/RecordingLogSink.h"
#include "Vexa/Platform/Qt/DBusUserNotifier.h"
#include "Vexa/SmartReveal/SmartRevealNotifications.h"

using namespace vexa;

namespace {

/// A notification server on its own bus connection, owning the well-known name the way a
/// desktop's notification daemon does; it keeps what it receives.
class TestNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The fields stand in the order of Notify's parameters, because Notify fills them by position;
    // reordering one side alone would mix up values.
    struct Received {
        QString application;
        uint replaces;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    QStringList capabilities;
    // While this is not empty, Notify answers with an error carrying this text and stores nothing.
    QString rejection;
    std::vector<Received> received;

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString& application, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        if (!rejection.isEmpty()) {
            sendErrorReply(QDBusError::AccessDenied, rejection);
            // Qt ignores the return value once an error reply has been sent, so this 0 never
            // reaches the caller as an id.
            return 0;
        }
        received.push_back({application, replaces, icon, summary, body, actions, hints, timeout});
        // The id is the count after adding, so the first notification gets 1 and never 0, which
        // the protocol does not allow as an id.
        return static_cast<uint>(received.size());
    }

    // Qt D-Bus turns the reference parameters into further output values, so the reply holds four
    // strings: the returned name first, then vendor, version and specVersion.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-server");
    }

    void CloseNotification(uint) {}
};

constexpr int answerTimeout = 10000;  // milliseconds; only a broken bus takes this long

class DBusUserNotifierTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The current notifier is static state that outlives the fixture, so it is cleared here or
        // the next test would start with this one's.
        UserNotifier::setCurrent(nullptr);
        if (serving) QDBusConnection::disconnectFromBus(serverConnectionName);
    }

    /// Starts the server under the freedesktop name.
    void serve(QStringList capabilities) {
        // The capabilities and the object are in place before the name is registered, so whoever
        // sees the name appear can already get a full answer.
        server.capabilities = std::move(capabilities);
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, serverConnectionName);
        ASSERT_TRUE(connection.isConnected()) << "the tests run on a private session bus (dbus-run-session)";
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
        serving = true;
    }

    const QString serverConnectionName = QStringLiteral("test-notification-server");
    TestNotificationServer server;
    bool serving = false;
    std::shared_ptr<DBusUserNotifier> notifier = std::make_shared<DBusUserNotifier>();
    vexa::testing::ScopedLogRecording log;
};

}  // namespace

TEST_F(DBusUserNotifierTest, ASmartRevealNotificationArrivesWithItsTitleAndABodyEscapedForMarkup) {
    struct Case {
        const char* what;
        QStringList capabilities;
        QString body;
    };
    // Contains both angle brackets, an ampersand and double quotes, so the markup case shows each
    // of them replaced, while the plain-text server must get the same string untouched.
    const std::string reason = "Matched the <CPU & \"GPU\"> rule.";
    const Case cases[] = {
        {"plain-text server", {"body", "persistence"}, QString::fromStdString(reason)},
        {"markup server", {"body", "body-markup", "sound"}, "Matched the &lt;CPU &amp; &quot;GPU&quot;&gt; rule."},
    };
    UserNotifier::setCurrent(notifier);
    notifier->setDelegate(SmartRevealNotifications::shared());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One notifier meets both servers in turn. If it kept the capabilities of the first, the
        // second body would arrive unescaped.
        serve(c.capabilities);
        SmartRevealNotifications::shared()->post("CPU <1>", reason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, answerTimeout));
        const auto& got = server.received.front();
        EXPECT_EQ(got.summary, "CPU <1>") << "a summary is never markup";
        EXPECT_EQ(got.body, c.body);
        EXPECT_EQ(got.application, DBusUserNotifier::applicationName);
        EXPECT_EQ(got.replaces, 0u) << "every post is a new notification";
        // In the notification protocol -1 leaves the display time to the server.
        EXPECT_EQ(got.timeout, -1);
        // A listed, silent banner: kept in the server's history, without sound.
        EXPECT_FALSE(got.hints.contains("transient"));
        EXPECT_EQ(got.hints.value("suppress-sound"), QVariant(true));
        // Gives up the connection and with it the name, so that the next round can register both
        // again. Clearing `serving` tells TearDown that nothing is left to disconnect, and
        // clearing `received` keeps the next wait from ending on this round's entry.
        QDBusConnection::disconnectFromBus(serverConnectionName);
        serving = false;
        server.received.clear();
    }
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(DBusUserNotifierTest, TwoPostsGiveTwoNotifications) {
    serve({"body"});
    UserNotifier::setCurrent(notifier);
    SmartRevealNotifications::shared()->post("Memory", "Memory pressure reached Warning.");
    SmartRevealNotifications::shared()->post("Memory", "Memory pressure reached Warning.");
    // Both posts have the same title and text, so a notifier that merged equal notifications would
    // never reach two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 2; }, answerTimeout));
    for (const auto& got : server.received) EXPECT_EQ(got.body, "Memory pressure reached Warning.");
}

TEST_F(DBusUserNotifierTest, ARejectedOrUndeliverableNotificationIsLoggedOnce) {
    UserNotifier::setCurrent(notifier);
    // No server owns the name yet.
    SmartRevealNotifications::shared()->post("CPU", "Matched the CPU Usage rule.");
    // The failure has to be logged before serve() runs; otherwise the server could appear in time
    // for this first post.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.entries().size() == 1; }, answerTimeout));

    serve({"body"});
    server.rejection = QStringLiteral("Do not disturb.");
    SmartRevealNotifications::shared()->post("CPU", "Matched the CPU Usage rule.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.entries().size() == 2; }, answerTimeout));

    const auto entries = log.entries();
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.level, LogLevel::error);
        EXPECT_EQ(entry.category, "SmartReveal");
        EXPECT_TRUE(entry.message.starts_with("Could not post Smart Reveal notification: ")) << entry.message;
    }
    // The first entry comes from the missing server, so only its prefix is checked. The second
    // ends with the text the server gave for its refusal.
    EXPECT_EQ(entries[1].message, "Could not post Smart Reveal notification: Do not disturb.");
    EXPECT_TRUE(server.received.empty());
}

TEST_F(DBusUserNotifierTest, AuthorizationFollowsTheServersCapabilities) {
    struct Case {
        const char* what;
        NotificationAuthorizationOptions options;
        bool granted;
    };
    // The options are granted together or not at all. With "body" and "actions" offered, an alert
    // alone is granted, but adding sound or a badge makes the whole answer false, still without an
    // error.
    const Case cases[] = {
        {"alert", {.alert = true}, true},
        {"alert and sound without the sound capability", {.alert = true, .sound = true}, false},
        {"badge", {.alert = true, .badge = true}, false},
    };
    // The outer optional tells whether the callback has run, and the inner one holds its error.
    // After a timeout the result is false without an error, so the caller can go on.
    const auto ask = [&](NotificationAuthorizationOptions options) {
        std::optional<std::pair<bool, std::optional<UserNotifierError>>> answer;
        notifier->requestAuthorization(options, [&](bool granted, std::optional<UserNotifierError> error) {
            answer.emplace(granted, std::move(error));
        });
        EXPECT_FALSE(answer) << "answers come later, never inside the call";
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, answerTimeout));
        return answer.value_or(std::pair{false, std::optional<UserNotifierError>()});
    };

    const auto [grantedWithoutServer, error] = ask({.alert = true});
    EXPECT_FALSE(grantedWithoutServer);
    EXPECT_TRUE(error) << "no server is a failure, not a refusal";

    serve({"body", "actions"});
    for (const Case& c : cases) {
        const auto [granted, failure] = ask(c.options);
        EXPECT_EQ(granted, c.granted) << c.what;
        EXPECT_FALSE(failure) << c.what;
    }
    // The running server gains a capability, and the request refused above is now granted; an
    // answer remembered from before would still be false.
    server.capabilities << "sound";
    EXPECT_TRUE(ask({.alert = true, .sound = true}).first);
}

#include "DBusUserNotifierTests.moc"
