#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stop_token>

#include "Vexa/Platform/IntentHost.h"
#include "Vexa/Platform/Lifetime.h"

namespace vexa {

/// One item on the bus: (identifier, name).
struct DBusIntentItem {
    QString id;
    QString name;
};
QDBusArgument& operator<<(QDBusArgument& argument, const DBusIntentItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusIntentItem& item);
using DBusIntentItems = QList<DBusIntentItem>;

/// The system actions on the session bus: the interface "vaz.uvarudorerur.vexa.Shortcuts" at
/// "/vaz/uvarudorerur/vexa/Shortcuts", served by the process that owns the application's bus name
/// (which the bus starts on demand). Each call is answered when its action ends: with the
/// result, or with the error "vaz.uvarudorerur.vexa.Shortcuts.Error." + the action's error name
/// carrying its fixed message; a choice that is not offered is InvalidArgs. A text argument longer
/// than `longestArgument` characters, or a list of more than `mostItems` identifiers, is refused
/// at once with InvalidArgs and `tooLongMessage`, never with the argument in it. At most
/// `mostWaitingPerCaller` calls of one caller (one connection to the bus) wait for their answer
/// at a time; one more is refused at once with LimitsExceeded and `busyMessage`, and the caller's
/// calls are taken again as soon as some of its waiting ones are answered. A caller that leaves
/// the bus cancels its calls, which are then never answered.
///
/// Like the application's other services on the session bus, a caller is not checked further:
/// only the user's own programs reach this bus.
class DBusIntentService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "vaz.uvarudorerur.vexa.Shortcuts")
public:
    static constexpr const char* interfaceName = "vaz.uvarudorerur.vexa.Shortcuts";
    static constexpr const char* objectPath = "/vaz/uvarudorerur/vexa/Shortcuts";
    static constexpr const char* errorPrefix = "vaz.uvarudorerur.vexa.Shortcuts.Error.";
    /// Longer than any item identifier ("mbi-" and at most 64 more), metric or preset name.
    static constexpr qsizetype longestArgument = 256;
    /// More item identifiers than anyone keeps items.
    static constexpr qsizetype mostItems = 1024;
    static constexpr const char* tooLongMessage = "The argument is longer than any this action accepts.";
    /// More than a caller that waits for its answers ever has running: a command-line call has one.
    static constexpr std::size_t mostWaitingPerCaller = 16;
    static constexpr const char* busyMessage = "Too many calls of this caller are still running.";
    /// After this many calls, the first second without a call waiting hands freed memory back.
    static constexpr std::size_t burstCalls = 256;

    DBusIntentService(QDBusConnection bus, IntentHost& host);

    /// Registers the types the interface carries with Qt, and with them Qt's registry of types.
    /// Called before the process first reaches for a bus connection: the registry then outlives
    /// the connections' thread at exit, which otherwise may still look types up in a registry
    /// already gone ("Trying to construct an instance of an invalid type").
    static void registerTypes();
    ~DBusIntentService() override;

    /// Serves the interface; false when the bus is not connected or the path is taken.
    bool start();
    /// The calls not answered yet.
    std::size_t pendingCount() const { return pending_.size(); }
    /// The calls of `caller` (a unique bus name) not answered yet.
    std::size_t pendingCount(const QString& caller) const;

public Q_SLOTS:
    QString ReadMetric(const QString& metric);
    void SelectPreset(const QString& preset);
    void SetItemVisibility(const QString& item, bool visible);
    void OpenPanel();
    DBusIntentItems ListItems();
    DBusIntentItems FindItems(const QStringList& items);
    QString Describe();

private:
    struct Pending {
        QDBusMessage call;
        std::stop_source stop;
    };
    /// Refuses the current call when an argument is longer than any the actions take.
    bool refusedAsTooLong(std::initializer_list<const QString*> texts, const QStringList* list = nullptr);
    /// Takes over the current call, to be answered later, and returns its number; none when its
    /// caller has too many calls waiting, which is then refused.
    std::optional<std::uint64_t> begin();
    std::stop_token token(std::uint64_t id);
    void answer(std::uint64_t id, const IntentFailure* failure, const QVariantList& values);
    template <class T, class Convert>
    auto answering(std::uint64_t id, Convert convert);
    void watch(const QString& caller);
    void forget(const QString& caller);
    void cancelCalls(const QString& caller);
    /// Counts calls that have ended: answered, refused or cancelled.
    void ended(std::size_t calls = 1);

    QDBusConnection bus_;
    IntentHost& host_;
    QDBusServiceWatcher watcher_;
    std::map<std::uint64_t, Pending> pending_;
    std::map<QString, std::size_t> waiting_;  // pending calls per caller
    QTimer quiet_;
    std::size_t endedSinceRelease_ = 0;
    std::uint64_t nextID_ = 0;
    bool registered_ = false;
    Lifetime lifetime_;
};

}  // namespace vexa

Q_DECLARE_METATYPE(vexa::DBusIntentItem)
