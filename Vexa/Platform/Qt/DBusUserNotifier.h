#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/UserNotifier.h"

namespace vexa {

/// User notifications through the desktop's notification server (org.freedesktop.Notifications on
/// the session bus). Every call is asynchronous; completions run on the main thread. Each
/// notification asks the server for its capabilities first, so a body is escaped exactly when the
/// server that shows it reads markup, also after the server was replaced.
class DBusUserNotifier final : public QObject, public UserNotifier {
    Q_OBJECT
public:
    explicit DBusUserNotifier(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void add(const UserNotificationRequest& request, Completion completion) override;
    /// Granted when a server answers and offers what was asked: any server shows alerts, sound
    /// needs its "sound" capability, and no server shows badges.
    void requestAuthorization(NotificationAuthorizationOptions options, AuthorizationCompletion completion) override;
    void setDelegate(std::weak_ptr<UserNotifierDelegate> delegate) override { delegate_ = std::move(delegate); }

    /// The application name the server shows beside each notification.
    static constexpr const char* applicationName = "Meridune";

    /// The text for a server that reads body markup: &, <, > and " as entities.
    static QString escapedBody(const QString& body);

private:
    using CapabilitiesHandler =
        std::function<void(std::optional<QStringList> capabilities, std::optional<UserNotifierError>)>;
    void capabilities(CapabilitiesHandler handler);
    void send(const UserNotificationRequest& request, NotificationPresentationOptions options, Completion completion);
    void notify(const UserNotificationRequest& request, NotificationPresentationOptions options,
                const QStringList& capabilities, Completion completion);
    /// Runs a completion from the event loop, never inside the caller's own call.
    void later(std::function<void()> work);

    QDBusConnection connection_;
    std::weak_ptr<UserNotifierDelegate> delegate_;
    Lifetime lifetime_;
};

}  // namespace vexa
