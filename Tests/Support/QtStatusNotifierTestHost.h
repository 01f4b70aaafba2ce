#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <map>

#include "Vexa/Platform/Qt/DBusMenuExporter.h"
#include "Vexa/Platform/Qt/StatusNotifierItem.h"

namespace vexa::testing {

/// A StatusNotifierWatcher and host of our own on the session bus, on a connection of its own: it
/// records the items that register and the signals they send, and reads and calls them as a panel
/// would. Everything waits by running the event loop, so items in the same process answer.
class QtStatusNotifierTestHost final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QtStatusNotifierTestHost();
    ~QtStatusNotifierTestHost() override;

    /// Whether the watcher's name could be taken.
    bool isWatching() const { return watching_; }

    /// The registered items' services, in the order they came.
    QStringList registeredItems() const { return items_; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    /// Runs the event loop until `condition` holds or a few seconds passed.
    static bool waitFor(const std::function<bool()>& condition);

    QVariant property(const QString& service, const QString& name);
    StatusNotifierPixmaps pixmaps(const QString& service);
    StatusNotifierToolTip toolTip(const QString& service);
    bool call(const QString& service, const QString& method, const QVariantList& arguments = {});

    DBusMenuLayoutItem menuLayout(const QString& service);
    bool menuEvent(const QString& service, int id, const QString& eventId = QStringLiteral("clicked"));

    /// How many times the item sent this signal since it registered.
    int signalCount(const QString& service, const QString& signal) const;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private slots:
    void itemSignal(const QDBusMessage& message);
    void serviceGone(const QString& service);

private:
    QVariant callAndWait(const QDBusMessage& message);

    QDBusConnection connection_;
    bool watching_ = false;
    QStringList items_;
    std::map<std::pair<QString, QString>, int> signals_;
    QObject* serviceWatcher_ = nullptr;
};

}  // namespace vexa::testing
