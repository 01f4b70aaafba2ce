/*
 * Serves a flat list of status menu entries to a menu host over D-Bus. The adaptor receives the
 * bus calls and passes them to the exporter, which answers from its current entries; the
 * exporter's change signal goes out through the adaptor. Id 0 is the root and id n is the entry at
 * position n - 1, so an id may mean another entry once the list is replaced. The revision number
 * ties the parts together: it rises when a replacement changes the layout, and both layout replies
 * and the change signal carry it.
 */
#include "Vexa/Platform/Qt/DBusMenuExporter.h"

#include <QDBusMetaType>
#include <QPointer>
#include <QTimer>

namespace vexa {

// The type nests in itself, which a D-Bus signature cannot express, so each child is wrapped in a
// variant. Naming the element type in `beginArray` gives even an empty child list a valid
// signature.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const auto& child : item.children) argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Mirrors the writer. The old children are cleared first, so an item that is read into twice does
// not collect both lists.
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant variant;
        argument >> variant;
        const QVariant value = variant.variant();
        DBusMenuLayoutItem child;
        // A structure inside a variant arrives still marshalled, as a QDBusArgument, and is
        // unpacked by calling this operator again, one level deeper. A variant with other content
        // leaves the child at its defaults, with id 0.
        if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> child;
        item.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The order of the fields is the wire format: writer and reader must change together.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerDBusMenuTypes() {
    // The initializer of a local static runs once, on the first call; later calls find it done.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<DBusMenuShortcut>();
        return true;
    }();
    (void)registered;
}

namespace {

// Compares entry by entry, so the order counts too. Actions take no part: entries that differ only
// in what they run have the same layout.
bool sameLayout(const std::vector<StatusMenuEntry>& a, const std::vector<StatusMenuEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].isSeparator != b[i].isSeparator || a[i].title != b[i].title ||
            a[i].keyEquivalent != b[i].keyEquivalent) {
            return false;
        }
    }
    return true;
}

}  // namespace

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // The types must be known to Qt D-Bus before calls that carry them can be served.
    registerDBusMenuTypes();
    // Owned by this object as its child, so no pointer is kept. `ExportAdaptors` below publishes
    // adaptors only, which keeps the exporter's own methods off the bus.
    new DBusMenuAdaptor(this);
    connection_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors);
}

DBusMenuExporter::~DBusMenuExporter() { connection_.unregisterObject(QString::fromLatin1(objectPath)); }

void DBusMenuExporter::setEntries(std::vector<StatusMenuEntry> entries) {
    // Must come before the move below, which overwrites the old entries.
    const bool changed = !sameLayout(entries_, entries);
    // The actions are taken anew every time: they may hold the latest state of their item.
    entries_ = std::move(entries);
    if (!changed) return;
    // Raised before the signal, so that the signal carries the new number: the first menu that is
    // not empty takes it from 1 to 2. The 0 names the root, as the whole menu is to be read again.
    ++revision_;
    emit layoutUpdated(revision_, 0);
}

// The caller must have checked that `id` lies between 0 and the number of entries; the index is
// not checked here.
QVariantMap DBusMenuExporter::propertiesOf(int id) const {
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return properties;
    }
    const auto& entry = entries_[std::size_t(id - 1)];
    if (entry.isSeparator) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    // An underscore marks the access key in a dbusmenu label; a literal one is doubled.
    QString label = QString::fromStdString(entry.title);
    label.replace(QLatin1Char('_'), QStringLiteral("__"));
    properties.insert(QStringLiteral("label"), label);
    // An entry without an action is shown greyed out.
    properties.insert(QStringLiteral("enabled"), bool(entry.action));
    if (!entry.keyEquivalent.empty()) {
        // The outer list holds key presses, the inner one the keys held together: "q" becomes the
        // single press [["Control", "q"]].
        const DBusMenuShortcut shortcut{{QStringLiteral("Control"), QString::fromStdString(entry.keyEquivalent)}};
        properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut));
    }
    return properties;
}

namespace {

QVariantMap only(const QVariantMap& properties, const QStringList& names) {
    // No names asked for means all properties; names the entry lacks are left out of the result.
    if (names.isEmpty()) return properties;
    QVariantMap out;
    for (const auto& name : names) {
        if (properties.contains(name)) out.insert(name, properties.value(name));
    }
    return out;
}

}  // namespace

uint DBusMenuExporter::getLayout(int parentId, int depth, const QStringList& names, DBusMenuLayoutItem& layout) {
    // Comes before the range check and the reply, so both see the new entries. If this emits a
    // change signal and the host asks again, an unchanged layout then emits none, which ends the
    // exchange.
    if (parentId == 0 && refresh) refresh();
    layout = {};
    layout.id = parentId;
    // An id out of range gets an item with that id and nothing else, not a bus error.
    if (parentId < 0 || parentId > int(entries_.size())) return revision_;
    layout.properties = only(propertiesOf(parentId), names);
    // The entries are flat: only the root has children.
    if (parentId == 0 && depth != 0) {
        // Any depth but 0 includes the entries, also a negative one. Three entries get the ids 1,
        // 2 and 3.
        for (int id = 1; id <= int(entries_.size()); ++id)
            layout.children.append({id, only(propertiesOf(id), names), {}});
    }
    return revision_;
}

DBusMenuItemPropertiesList DBusMenuExporter::getGroupProperties(const QList<int>& ids, const QStringList& names) {
    DBusMenuItemPropertiesList out;
    for (int id : ids) {
        // Unknown ids are left out, so the reply can be shorter than the request.
        if (id < 0 || id > int(entries_.size())) continue;
        out.append({id, only(propertiesOf(id), names)});
    }
    return out;
}

QDBusVariant DBusMenuExporter::getProperty(int id, const QString& name) {
    // A variant must hold something to be sent: unknown entries and names give an empty string.
    if (id < 0 || id > int(entries_.size())) return QDBusVariant(QString());
    const QVariant value = propertiesOf(id).value(name);
    return QDBusVariant(value.isValid() ? value : QVariant(QString()));
}

void DBusMenuExporter::event(int id, const QString& eventId) {
    // Other events, such as hovering, need no answer, and the root (id 0) has nothing to run.
    if (eventId != QLatin1String("clicked") || id < 1 || id > int(entries_.size())) return;
    // A copy, so the action still runs if the entries are replaced before the timer fires.
    auto action = entries_[std::size_t(id - 1)].action;
    if (!action) return;
    // After the reply: the action may end the application or replace this menu.
    QTimer::singleShot(0, this, [action] { action(); });
}

// Returns the ids that do not exist. With three entries, events for 0, 2 and 7 return [7]; a click
// on 2 is queued, and 0 is valid but does nothing.
QList<int> DBusMenuExporter::eventGroup(const DBusMenuEventList& events) {
    QList<int> unknown;
    for (const auto& e : events) {
        if (e.id < 0 || e.id > int(entries_.size())) {
            unknown.append(e.id);
            continue;
        }
        event(e.id, e.eventId);
    }
    return unknown;
}

bool DBusMenuExporter::aboutToShow(int id) {
    if (id != 0 || !refresh) return false;
    // `refresh` has to call `setEntries` before it returns: a change is seen only by the revision
    // having moved.
    const uint before = revision_;
    refresh();
    return revision_ != before;
}

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter* exporter) : QDBusAbstractAdaptor(exporter), exporter_(exporter) {
    // The two signals differ in name, so Qt's relaying by equal signature would not match them;
    // they are connected by hand instead.
    setAutoRelaySignals(false);
    connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

// Qt D-Bus sends the return value first and then the non-const reference parameters, so the reply
// is the revision followed by the layout.
uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout) {
    return exporter_->getLayout(parentId, recursionDepth, propertyNames, layout);
}

QList<vexa::DBusMenuItemProperties> DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                                        const QStringList& propertyNames) {
    return exporter_->getGroupProperties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) { return exporter_->getProperty(id, name); }

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    exporter_->event(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) { return exporter_->eventGroup(events); }

bool DBusMenuAdaptor::AboutToShow(int id) { return exporter_->aboutToShow(id); }

// Only the root has a menu to refresh, so positive ids are passed over. For [0, 2, -1], `idErrors`
// gets -1 and the result holds 0 if the layout changed.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    for (int id : ids) {
        if (id == 0) {
            if (exporter_->aboutToShow(0)) updates.append(0);
        } else if (id < 0) {
            idErrors.append(id);
        }
    }
    return updates;
}

}  // namespace vexa
