/*
 * Publishes one tray item on the session bus over a connection of its own. Setters store a value
 * and emit a signal if it changed; an adaptor, created as a child of the item, reads the stored
 * values as D-Bus properties and relays the item's matching signals to the bus. Calls from the
 * host run the other way, through the adaptor's slots into the item's callbacks. The constructor
 * exports the object and claims a name, but the watcher is told about the item only once
 * registerWithWatcher() has been called.
 */
#include "Vexa/Platform/Qt/StatusNotifierItem.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <atomic>

#include "Vexa/Platform/Qt/DBusMenuExporter.h"
#include "Vexa/Platform/Qt/QtSessionBus.h"
#include "Vexa/Platform/Qt/TrayImages.h"

namespace vexa {

// The fields go out in the order of the signature (iiay), and the reading operator must take them
// in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

// The pixmap list in second place uses the pixmap operators above, so a change to their layout
// changes this type's signature too.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

// The static's initialiser runs once, on the first call, so later items pay nothing for calling
// this again.
void registerStatusNotifierTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        qDBusRegisterMetaType<StatusNotifierPixmaps>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    (void)registered;
}

StatusNotifierPixmap statusNotifierPixmap(const QImage& image) {
    return {image.width(), image.height(), statusNotifierPixmapBytes(image)};
}

namespace {

// Makes connection names unique: connecting under a name already in use would hand back the
// existing connection instead of a new one.
std::atomic<int> itemCounter{0};

}  // namespace

StatusNotifierItem::StatusNotifierItem(bool carriesLabel)
    : connectionName_(QStringLiteral("meridune-status-item-%1").arg(++itemCounter)),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)) {
    // The types must be known to Qt D-Bus before the adaptor is exported, or its pixmap and
    // tooltip properties could not be marshalled.
    registerStatusNotifierTypes();
    // Made also without a bus, so the menu can always be handed its entries; it serves nothing then.
    menu_ = std::make_unique<DBusMenuExporter>(connection_);
    // Without a bus there is no adaptor, name or watch, yet the setters still store their values.
    if (!connection_.isConnected()) return;
    // A call too large for the library's read limit must not leave the item deaf.
    keepReceiving(connection_);
    // One adaptor or the other, since both declare the same interface name.
    if (carriesLabel) {
        new StatusNotifierLabelItemAdaptor(this);
    } else {
        new StatusNotifierItemAdaptor(this);
    }
    connection_.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors);
    // For example, the second item of process 4242 asks for "org.kde.StatusNotifierItem-4242-2".
    // If the name is refused, the connection's unique name serves instead, as the item can be
    // reached under that too.
    serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(itemCounter.load());
    if (!connection_.registerService(serviceName_)) serviceName_ = connection_.baseService();

    auto* watch = new QDBusServiceWatcher(QString::fromLatin1(watcherService), connection_,
                                          QDBusServiceWatcher::WatchForRegistration, this);
    // A panel that restarts brings a new watcher, which knows nothing of the items.
    connect(watch, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // A watcher that appears before the first registerWithWatcher() does not list the item.
        if (registered_) registerWithWatcher();
    });
    watcherWatch_ = watch;
}

StatusNotifierItem::~StatusNotifierItem() {
    // The menu was built on this connection, so it goes while the connection is still open.
    menu_.reset();
    if (connection_.isConnected()) {
        connection_.unregisterObject(QString::fromLatin1(itemPath));
        // Closing the connection is how an item leaves: the watcher sees its name go.
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

bool StatusNotifierItem::isConnected() const { return connection_.isConnected(); }

void StatusNotifierItem::registerWithWatcher() {
    if (!isConnected()) return;
    // Set whether or not a watcher is running now, so that one appearing later gets the call
    // again.
    registered_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath), QString::fromLatin1(watcherService),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    // Never waits: a watcher that does not answer must not stall the main thread.
    connection_.asyncCall(call);
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (title == title_) return;
    // Stored before the signal, so a host that reads the property in response gets the new value.
    // The other setters keep the same order.
    title_ = title;
    emit NewTitle();
}

void StatusNotifierItem::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit NewStatus(status());
}

void StatusNotifierItem::setPixmaps(StatusNotifierPixmaps pixmaps) {
    if (pixmaps == pixmaps_) return;
    pixmaps_ = std::move(pixmaps);
    // Counts changes of pixmaps and of icon name together, as both are announced by NewIcon.
    ++iconChanges_;
    emit NewIcon();
}

void StatusNotifierItem::setIconName(const QString& name) {
    if (name == iconName_) return;
    iconName_ = name;
    ++iconChanges_;
    emit NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& title) {
    if (title == toolTip_) return;
    toolTip_ = title;
    emit NewToolTip();
}

void StatusNotifierItem::setLabel(const QString& label, const QString& guide) {
    if (label == label_ && guide == guide_) return;
    label_ = label;
    guide_ = guide;
    emit XAyatanaNewLabel(label_, guide_);
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const { return {QString(), {}, toolTip_, QString()}; }

// The item must be the parent: relaying connects the parent's signals to the adaptor's signals of
// the same signature.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
    setAutoRelaySignals(true);
}

// While the base constructor runs, the object's meta-object is still the base's, so its relaying
// cannot see XAyatanaNewLabel.
StatusNotifierLabelItemAdaptor::StatusNotifierLabelItemAdaptor(StatusNotifierItem* item)
    : StatusNotifierItemAdaptor(item) {
    // Again, now that the label's signal is part of the interface.
    setAutoRelaySignals(true);
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const {
    return QDBusObjectPath(QString::fromLatin1(DBusMenuExporter::objectPath));
}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    if (item_->onActivate) item_->onActivate(x, y);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) {
    if (item_->onSecondaryActivate) item_->onSecondaryActivate(x, y);
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    if (item_->onContextMenu) item_->onContextMenu(x, y);
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString&) {}

}  // namespace vexa
