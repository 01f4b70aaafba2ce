/*
 * Offers the host's actions as D-Bus methods, most of them answered after the slot has returned. A
 * slot checks argument sizes, begin records the call under a new id, the host receives a stop
 * token and a callback, and answer sends the reply and removes the record. pending_ and waiting_
 * change together: a caller's count is the number of its calls in pending_. When a caller leaves
 * the bus its calls are stopped without a reply.
 */
#include "Vexa/Platform/Qt/DBusIntentService.h"

#include <malloc.h>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <algorithm>
#include <utility>
#include <vector>

#include "Vexa/Platform/Qt/QtSessionBus.h"

namespace vexa {

// The two operators must write and read the fields in the same order; the types registered in
// registerTypes are marshalled through them.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusIntentItem& item) {
    argument.beginStructure();
    argument << item.id << item.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusIntentItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.name;
    argument.endStructure();
    return argument;
}

namespace {

// A bad argument gets the standard D-Bus error name, so generic clients recognize it; other
// failures get the service's prefix before their own name.
QString errorNameOnBus(const IntentFailure& failure) {
    if (failure.name == IntentHost::invalidArgument) return QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    return QString::fromLatin1(DBusIntentService::errorPrefix) + QString::fromStdString(failure.name);
}

DBusIntentItems toBus(const std::vector<IntentItem>& items) {
    DBusIntentItems list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& item : items) list.push_back({QString::fromStdString(item.id), QString::fromStdString(item.name)});
    return list;
}

}  // namespace

DBusIntentService::DBusIntentService(QDBusConnection bus, IntentHost& host) : bus_(std::move(bus)), host_(host) {
    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    // Qt D-Bus has to know these types before start exports slots that return them.
    registerTypes();
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& caller) { cancelCalls(caller); });
    // Each waiting read holds samplers of its own, allocated on the sampling thread; once a burst
    // of them is over, that thread's heap keeps the pages (10,000 CPU reads: 180 MB) until they
    // are handed back.
    quiet_.setSingleShot(true);
    // Starting a running timer restarts it, so the release waits for a full second after the
    // latest start.
    quiet_.setInterval(1000);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        // New calls may have arrived during that second. The count is kept, so the last of them to
        // end starts the timer again.
        if (!pending_.empty()) return;
        endedSinceRelease_ = 0;
        ::malloc_trim(0);
    });
}

void DBusIntentService::registerTypes() {
    qDBusRegisterMetaType<DBusIntentItem>();
    qDBusRegisterMetaType<DBusIntentItems>();
}

DBusIntentService::~DBusIntentService() {
    // Done before the stops below, because request_stop runs stop callbacks synchronously and one
    // of them may deliver an answer.
    lifetime_.end();
    if (registered_) bus_.unregisterObject(QString::fromLatin1(objectPath));
    // Actions still waiting are stopped; their callers get no answer from this process any more.
    for (auto& [id, call] : std::exchange(pending_, {})) call.stop.request_stop();
}

bool DBusIntentService::start() {
    if (!bus_.isConnected()) return false;
    // One oversized call must not leave the connection deaf to every later one.
    keepReceiving(bus_);
    // The slots themselves become the bus interface, so renaming one or changing its parameters
    // changes what callers see.
    registered_ = bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAllSlots);
    return registered_;
}

// Runs before begin, so a refused call takes no place among its caller's waiting ones. True means
// the error reply has been sent and the slot must return; Qt then ignores its return value.
bool DBusIntentService::refusedAsTooLong(std::initializer_list<const QString*> texts, const QStringList* list) {
    const auto tooLong = [](const QString& text) { return text.size() > longestArgument; };
    bool refused = std::any_of(texts.begin(), texts.end(), [&](const QString* text) { return tooLong(*text); });
    // The item count is tested first, so an overlong list is not scanned. Lengths are in UTF-16
    // units.
    if (list) refused = refused || list->size() > mostItems || std::any_of(list->begin(), list->end(), tooLong);
    if (refused) {
        sendErrorReply(QDBusError::InvalidArgs, QString::fromLatin1(tooLongMessage));
        ended();
    }
    return refused;
}

std::size_t DBusIntentService::pendingCount(const QString& caller) const {
    const auto found = waiting_.find(caller);
    return found == waiting_.end() ? 0 : found->second;
}

// Works only inside a slot called over the bus, since message() is the call being handled. On
// nullopt the error reply has already been sent.
std::optional<std::uint64_t> DBusIntentService::begin() {
    const QString caller = message().service();
    auto& waiting = waiting_[caller];
    if (waiting >= mostWaitingPerCaller) {
        sendErrorReply(QDBusError::LimitsExceeded, QString::fromLatin1(busyMessage));
        ended();
        return std::nullopt;
    }
    // From here on the slot's return value is discarded and the reply comes from answer.
    setDelayedReply(true);
    const auto id = ++nextID_;
    pending_.emplace(id, Pending{message(), {}});
    // Only a caller's first waiting call sets up the watch; later ones share it.
    if (++waiting == 1) watch(caller);
    return id;
}

// Throws for an unknown id. The slots fetch the token while building the host call's arguments,
// before the action can end and remove its entry.
std::stop_token DBusIntentService::token(std::uint64_t id) { return pending_.at(id).stop.get_token(); }

void DBusIntentService::answer(std::uint64_t id, const IntentFailure* failure, const QVariantList& values) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;  // cancelled: its caller is gone
    // Moved out before the erase, because the reply is built from the original message.
    const QDBusMessage call = std::move(found->second.call);
    pending_.erase(found);
    if (failure) {
        bus_.send(call.createErrorReply(errorNameOnBus(*failure), QString::fromStdString(failure->message)));
    } else {
        bus_.send(call.createReply(values));
    }
    const auto caller = waiting_.find(call.service());
    // With two calls waiting, the first answer leaves 1 and keeps the watch; the second reaches 0
    // and drops it.
    if (caller != waiting_.end() && --caller->second == 0) forget(call.service());
    ended();
}

// Makes the callback for one host action. T is named by the slot, and convert turns a successful
// result into the reply's arguments. The callback holds the id rather than the message, so an
// answer after cancellation finds no entry and is dropped.
template <class T, class Convert>
auto DBusIntentService::answering(std::uint64_t id, Convert convert) {
    return lifetime_.guard([this, id, convert = std::move(convert)](IntentAnswer<T> result) {
        if (const auto* failure = std::get_if<IntentFailure>(&result)) return answer(id, failure, {});
        answer(id, nullptr, convert(std::get<T>(result)));
    });
}

QString DBusIntentService::ReadMetric(const QString& metric) {
    if (refusedAsTooLong({&metric})) return {};
    const auto id = begin();
    if (!id) return {};
    host_.readMetric(metric.toStdString(), token(*id), answering<std::string>(*id, [](const std::string& text) {
                         return QVariantList{QString::fromStdString(text)};
                     }));
    return {};
}

// Success carries no value: the empty reply only tells the caller that the action is done.
void DBusIntentService::SelectPreset(const QString& preset) {
    if (refusedAsTooLong({&preset})) return;
    const auto id = begin();
    if (!id) return;
    host_.selectPreset(preset.toStdString(), token(*id),
                       answering<std::monostate>(*id, [](std::monostate) { return QVariantList{}; }));
}

void DBusIntentService::SetItemVisibility(const QString& item, bool visible) {
    if (refusedAsTooLong({&item})) return;
    const auto id = begin();
    if (!id) return;
    host_.setItemVisibility(item.toStdString(), visible, token(*id),
                            answering<std::monostate>(*id, [](std::monostate) { return QVariantList{}; }));
}

// Has no text to measure, but still counts towards the caller's limit.
void DBusIntentService::OpenPanel() {
    const auto id = begin();
    if (!id) return;
    host_.openPanel(token(*id), answering<std::monostate>(*id, [](std::monostate) { return QVariantList{}; }));
}

DBusIntentItems DBusIntentService::ListItems() {
    const auto id = begin();
    if (!id) return {};
    host_.listItems(token(*id), answering<std::vector<IntentItem>>(*id, [](const std::vector<IntentItem>& items) {
                        // Reply arguments are variants, so the list is wrapped as its registered
                        // type.
                        return QVariantList{QVariant::fromValue(toBus(items))};
                    }));
    return {};
}

DBusIntentItems DBusIntentService::FindItems(const QStringList& items) {
    // Limits both the number of identifiers and the length of each.
    if (refusedAsTooLong({}, &items)) return {};
    const auto id = begin();
    if (!id) return {};
    std::vector<std::string> identifiers;
    identifiers.reserve(static_cast<std::size_t>(items.size()));
    for (const auto& item : items) identifiers.push_back(item.toStdString());
    host_.findItems(std::move(identifiers), token(*id),
                    answering<std::vector<IntentItem>>(*id, [](const std::vector<IntentItem>& found) {
                        return QVariantList{QVariant::fromValue(toBus(found))};
                    }));
    return {};
}

// Answered at once by its return value, so it neither counts as waiting nor can be cancelled.
QString DBusIntentService::Describe() { return QString::fromStdString(host_.description()); }

// Counts answered, refused and cancelled calls alike. The timer starts only once burstCalls of
// them have ended since the last release and nothing is waiting.
void DBusIntentService::ended(std::size_t calls) {
    endedSinceRelease_ += calls;
    if (endedSinceRelease_ >= burstCalls && pending_.empty()) quiet_.start();
}

void DBusIntentService::watch(const QString& caller) {
    watcher_.addWatchedService(caller);
    // A caller that left before the watch was in place is not reported by it: ask the bus once,
    // after the watch, whether the caller is still there.
    auto* check =
        new QDBusPendingCallWatcher(bus_.interface()->asyncCall(QStringLiteral("NameHasOwner"), caller), this);
    connect(check, &QDBusPendingCallWatcher::finished, this, [this, caller](QDBusPendingCallWatcher* reply) {
        reply->deleteLater();
        const QDBusPendingReply<bool> present = *reply;
        // A failed query says nothing about the caller, so only a clear "no owner" cancels its
        // calls.
        if (!present.isError() && !present.value()) cancelCalls(caller);
    });
}

// Count and watch go together, so the caller's next call counts as a first one and is watched
// again.
void DBusIntentService::forget(const QString& caller) {
    waiting_.erase(caller);
    watcher_.removeWatchedService(caller);
}

// May run twice for one caller, from the watcher and from the check in watch; the second run finds
// no calls and changes nothing.
void DBusIntentService::cancelCalls(const QString& caller) {
    // Taken out first, so an action that ends while it is stopped finds nothing to answer.
    std::vector<std::stop_source> stopped;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.call.service() == caller) {
            stopped.push_back(std::move(it->second.stop));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // The records are settled before any stop is requested, since a stop callback can run right
    // there and come back into this object.
    forget(caller);
    for (auto& stop : stopped) stop.request_stop();
    ended(stopped.size());
}

}  // namespace vexa
