/*
 * Shows user notifications through the desktop's notification server, without blocking on its
 * replies. A request first goes to the delegate, if there is one, which chooses how it is
 * presented; then the server's capabilities are asked for, and only then is the notification sent,
 * since they decide how the body is written. The completion is handed from step to step and called
 * by the one that ends the chain. Callbacks that capture `this` are wrapped by `lifetime_`, as the
 * delegate decides when it answers.
 */
#include "Vexa/Platform/Qt/DBusUserNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QVariantMap>

namespace vexa {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

UserNotifierError errorOf(const QDBusError& error) {
    // Falls back to the error's name, so that an error without a message still says something.
    const QString text = error.message().isEmpty() ? error.name() : error.message();
    return UserNotifierError{text.toStdString()};
}

}  // namespace

DBusUserNotifier::DBusUserNotifier(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {}

QString DBusUserNotifier::escapedBody(const QString& body) { return body.toHtmlEscaped(); }

// Runs `work` from the event loop, after the caller has returned. Results known at once thus
// arrive as late as those that wait for the bus, and no caller sees its handler run inside its own
// call.
void DBusUserNotifier::later(std::function<void()> work) {
    QMetaObject::invokeMethod(this, lifetime_.guard(std::move(work)), Qt::QueuedConnection);
}

// The handler gets either the list or an error, never both; an empty list is still a success.
void DBusUserNotifier::capabilities(CapabilitiesHandler handler) {
    if (!connection_.isConnected()) {
        later([handler = std::move(handler)] {
            handler(std::nullopt, UserNotifierError{"The session bus is not available."});
        });
        return;
    }
    const auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    // A child of this object: if the notifier is destroyed before the reply, the watcher goes with
    // it and the handler is not called.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [handler = std::move(handler)](QDBusPendingCallWatcher* w) {
                // The watcher is still emitting its signal here, so it cannot be deleted directly.
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                if (reply.isError()) return handler(std::nullopt, errorOf(reply.error()));
                handler(reply.value(), std::nullopt);
            });
}

void DBusUserNotifier::add(const UserNotificationRequest& request, Completion completion) {
    // Holds the delegate for the length of this call. Without one, everything is switched on.
    const auto delegate = delegate_.lock();
    if (!delegate) {
        send(request, NotificationPresentationOptions{.banner = true, .list = true, .sound = true},
             std::move(completion));
        return;
    }
    // The request is copied, since the answer may come after the caller's reference has ended. The
    // completion is moved out on the first answer, so the callback is good for one call only.
    delegate->willPresent(request, lifetime_.guard([this, request, completion = std::move(completion)](
                                                       NotificationPresentationOptions options) mutable {
        send(request, options, std::move(completion));
    }));
}

void DBusUserNotifier::send(const UserNotificationRequest& request, NotificationPresentationOptions options,
                            Completion completion) {
    // Shown nowhere: nothing to hand to the server, and nothing failed.
    if (!options.banner && !options.list) {
        later([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    capabilities(lifetime_.guard([this, request, options, completion = std::move(completion)](
                                     std::optional<QStringList> capabilities, std::optional<UserNotifierError> error) {
        // Without the capabilities the notification is not sent, and their error becomes its
        // result.
        if (!capabilities) return completion(std::move(error));
        notify(request, options, *capabilities, completion);
    }));
}

void DBusUserNotifier::notify(const UserNotificationRequest& request, NotificationPresentationOptions options,
                              const QStringList& capabilities, Completion completion) {
    QString body = QString::fromStdString(request.body);
    // Only a server that reads markup gets the escaped text; another would show the escapes
    // themselves to the user.
    if (capabilities.contains(QStringLiteral("body-markup"))) body = escapedBody(body);
    QVariantMap hints;
    // A notification that is not to be listed must not stay in the server's history.
    if (!options.list) hints.insert(QStringLiteral("transient"), true);
    if (!options.sound) hints.insert(QStringLiteral("suppress-sound"), true);
    // The server numbers notifications itself; 0 asks for a new one rather than a replacement.
    auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // Types matter as much as order here: 0u must go out unsigned and -1 signed to match the
    // method's signature. The -1 leaves the time on screen to the server.
    call << QString::fromLatin1(applicationName) << 0u << QString() << QString::fromStdString(request.title) << body
         << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [completion](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        // The number the server gave the notification is dropped; only success or failure is
        // passed on.
        completion(reply.isError() ? std::optional(errorOf(reply.error())) : std::nullopt);
    });
}

void DBusUserNotifier::requestAuthorization(NotificationAuthorizationOptions options,
                                            AuthorizationCompletion completion) {
    capabilities([options, completion = std::move(completion)](std::optional<QStringList> capabilities,
                                                               std::optional<UserNotifierError> error) {
        if (!capabilities) return completion(false, std::move(error));
        // Nobody is asked: the answer follows from what the server can do. A badge is always
        // refused, and sound needs the "sound" capability. A refusal is not an error, so it
        // arrives as false with no error set.
        const bool granted = !options.badge && (!options.sound || capabilities->contains(QStringLiteral("sound")));
        completion(granted, std::nullopt);
    });
}

}  // namespace vexa
