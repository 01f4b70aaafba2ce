/*
 * Plays the desktop's side of the StatusNotifier protocol on the session bus, so that tests can
 * see a tray item as a real host would. Items register through the exported watcher slots; from
 * then on their signals are counted and their departure from the bus is noticed. The reading
 * methods send D-Bus calls to an item and turn the Event loop until a reply or a timeout. Failures
 * come back as empty or invalid values, not as errors.
 */
#include "Tests/Support/QtStatusNotifierTestHost.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace vexa::testing {

namespace {

const QString hostConnection = QStringLiteral("meridune-test-status-host");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

}  // namespace

// The named connection is separate from the process's default session connection, so the host is a
// bus client of its own even when the item lives in the same process.
QtStatusNotifierTestHost::QtStatusNotifierTestHost()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, hostConnection)) {
    // The custom types must be known to Qt's D-Bus layer before replies holding them can be
    // unpacked.
    registerStatusNotifierTypes();
    registerDBusMenuTypes();
    if (!connection_.isConnected()) return;
    // Exported before the service name is claimed, so a client that sees the name appear finds the
    // object already there.
    connection_.registerObject(
        QStringLiteral("/StatusNotifierWatcher"), this,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties);
    // False when the name could not be claimed, for example because a desktop's own watcher holds
    // it.
    watching_ = connection_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    // Starts without services to watch; RegisterStatusNotifierItem adds them.
    auto* watcher = new QDBusServiceWatcher(QString(), connection_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &QtStatusNotifierTestHost::serviceGone);
    serviceWatcher_ = watcher;
}

QtStatusNotifierTestHost::~QtStatusNotifierTestHost() {
    connection_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    // Drops the name from Qt's table, so that a later host opens a new connection instead of
    // getting this one back.
    QDBusConnection::disconnectFromBus(hostConnection);
}

// Tests the condition before the first wait and about every 10 ms after that, giving up after 5
// seconds. The nested loop lets D-Bus traffic and timers of this thread proceed, so other slots
// can run during the call.
bool QtStatusNotifierTestHost::waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void QtStatusNotifierTestHost::RegisterStatusNotifierItem(const QString& service) {
    // A repeated registration would otherwise connect the signals again and count each one twice.
    if (items_.contains(service)) return;
    items_.append(service);
    static_cast<QDBusServiceWatcher*>(serviceWatcher_)->addWatchedService(service);
    for (const char* name : {"NewIcon", "NewTitle", "NewToolTip", "NewStatus", "XAyatanaNewLabel"}) {
        connection_.connect(service, itemPath, itemInterface, QString::fromLatin1(name), this,
                            SLOT(itemSignal(QDBusMessage)));
    }
    emit StatusNotifierItemRegistered(service);
}

void QtStatusNotifierTestHost::RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

void QtStatusNotifierTestHost::itemSignal(const QDBusMessage& message) {
    // Signals name the sender's unique name; count them under the item's registered name.
    for (const auto& service : items_) {
        // Asks the bus who owns the registered name now, since that name and the sender's unique
        // name are different strings for one client.
        const auto owner = connection_.interface()->serviceOwner(service);
        if (owner.isValid() && owner.value() == message.service()) ++signals_[{service, message.member()}];
    }
}

void QtStatusNotifierTestHost::serviceGone(const QString& service) {
    // Announces the loss only for a registered item. Signal counts stay, so they can still be read
    // afterwards.
    if (items_.removeAll(service) > 0) emit StatusNotifierItemUnregistered(service);
}

int QtStatusNotifierTestHost::signalCount(const QString& service, const QString& signal) const {
    const auto it = signals_.find({service, signal});
    return it == signals_.end() ? 0 : it->second;
}

// Sends without blocking and waits in waitFor(), because an item served by this same thread could
// not answer a blocked one. An invalid result means an error or a timeout; a reply without
// arguments becomes true, so that success of a method returning nothing can be told apart.
QVariant QtStatusNotifierTestHost::callAndWait(const QDBusMessage& message) {
    QDBusPendingCall pending = connection_.asyncCall(message, 5000);
    if (!waitFor([&] { return pending.isFinished(); })) return {};
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().isEmpty() ? QVariant(true) : reply.arguments().first();
}

QVariant QtStatusNotifierTestHost::property(const QString& service, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << itemInterface << name;
    const QVariant value = callAndWait(get);
    // Get wraps its result in a D-Bus variant, which is removed here; an invalid value from a
    // failed call passes through.
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

StatusNotifierPixmaps QtStatusNotifierTestHost::pixmaps(const QString& service) {
    StatusNotifierPixmaps out;
    const QVariant value = property(service, QStringLiteral("IconPixmap"));
    // Structured values arrive still marshalled and are unpacked by the type's stream operator.
    // Without such a value the list stays empty.
    if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> out;
    return out;
}

StatusNotifierToolTip QtStatusNotifierTestHost::toolTip(const QString& service) {
    StatusNotifierToolTip out;
    const QVariant value = property(service, QStringLiteral("ToolTip"));
    if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> out;
    return out;
}

bool QtStatusNotifierTestHost::call(const QString& service, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, itemPath, itemInterface, method);
    message.setArguments(arguments);
    return callAndWait(message).isValid();
}

// Finds the menu object through the item's Menu property, then fetches its tree. It handles the
// reply itself because callAndWait() would return the first argument, the revision, while the
// layout is the second.
DBusMenuLayoutItem QtStatusNotifierTestHost::menuLayout(const QString& service) {
    const QString path = property(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                      QStringLiteral("GetLayout"));
    // Asks for the tree from the root, id 0, to unlimited depth, -1, with no filter on properties.
    get << 0 << -1 << QStringList();
    QDBusPendingCall pending = connection_.asyncCall(get, 5000);
    DBusMenuLayoutItem layout;
    if (!waitFor([&] { return pending.isFinished(); })) return layout;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return layout;
    reply.arguments().at(1).value<QDBusArgument>() >> layout;
    return layout;
}

// The id is one found in menuLayout(), and eventId names what happened, such as "clicked". True
// means the menu replied without an error, not that an action ran.
bool QtStatusNotifierTestHost::menuEvent(const QString& service, int id, const QString& eventId) {
    const QString path = property(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    QDBusMessage event = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("Event"));
    // The argument types must match the method's signature: the data goes in a variant, and the
    // timestamp is unsigned, hence 0u.
    event << id << eventId << QVariant::fromValue(QDBusVariant(QString())) << 0u;
    return callAndWait(event).isValid();
}

}  // namespace vexa::testing
