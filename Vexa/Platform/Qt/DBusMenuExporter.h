#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <vector>

#include "Vexa/Platform/StatusBar.h"

namespace vexa {

/// One entry of a menu layout as com.canonical.dbusmenu sends it: (ia{sv}av), children as variants.
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

/// (ia{sv}): an entry's properties.
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

/// (isvu): one event of EventGroup.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;
using DBusMenuShortcut = QList<QStringList>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

/// Registers the menu types with Qt D-Bus; safe to call more than once.
void registerDBusMenuTypes();

/// Exports a status item's menu as com.canonical.dbusmenu (GNOME shows a tray menu only so). The
/// entries are asked for when the host is about to show the menu, and an activated entry runs its action.
class DBusMenuExporter final : public QObject {
    Q_OBJECT
public:
    static constexpr char objectPath[] = "/MenuBar";

    DBusMenuExporter(QDBusConnection connection, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    /// Called when the host is about to show the menu; expected to call `setEntries`.
    std::function<void()> refresh;

    /// Replaces the entries; the host is told only when the layout changed.
    void setEntries(std::vector<StatusMenuEntry> entries);
    uint revision() const { return revision_; }

    // The D-Bus interface, called through the adaptor.
    uint getLayout(int parentId, int depth, const QStringList& names, DBusMenuLayoutItem& layout);
    DBusMenuItemPropertiesList getGroupProperties(const QList<int>& ids, const QStringList& names);
    QDBusVariant getProperty(int id, const QString& name);
    void event(int id, const QString& eventId);
    QList<int> eventGroup(const DBusMenuEventList& events);
    bool aboutToShow(int id);

signals:
    void layoutUpdated(uint revision, int parent);

private:
    QVariantMap propertiesOf(int id) const;

    QDBusConnection connection_;
    std::vector<StatusMenuEntry> entries_;
    uint revision_ = 1;
};

class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   vexa::DBusMenuLayoutItem& layout);
    QList<vexa::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<vexa::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter* exporter_;
};

}  // namespace vexa

Q_DECLARE_METATYPE(vexa::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(vexa::DBusMenuItemProperties)
Q_DECLARE_METATYPE(vexa::DBusMenuEvent)
