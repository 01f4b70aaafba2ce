/*
 * Reduces the active power profile on the system bus to one flag and tells observers when it
 * flips. Construction starts an asynchronous read that walks the table of service names; the first
 * to answer is remembered and its change signals are followed. A later signal either carries the
 * new profile or causes another read, and both lead to apply, which drops repeats.
 */
#include "Vexa/Platform/Qt/QtPowerState.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <array>
#include <cstdio>

namespace vexa {
namespace {

struct Daemon {
    const char* service;  // also the interface
    const char* path;
};
// The daemon's current name first, then the one it had before it moved under UPower.
constexpr std::array<Daemon, 2> daemons{{
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
}};

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");

}  // namespace

QtPowerState::QtPowerState(QDBusConnection systemBus) : bus_(std::move(systemBus)) {
    if (bus_.isConnected()) {
        read(0);
    } else {
        std::fprintf(stderr, "meridune: no system bus: low-power mode is never on\n");
    }
}

QtPowerState::~QtPowerState() = default;

Observation QtPowerState::observe(std::function<void()> changed) { return observers_.observe(std::move(changed)); }

void QtPowerState::read(std::size_t candidate) {
    // One past the last name ends the walk: with two names, errors from 0 and 1 lead to read(2),
    // which stops here.
    if (candidate == daemons.size()) {
        std::fprintf(stderr, "meridune: power-profiles-daemon is not running: low-power mode is never on\n");
        return;
    }
    const auto& d = daemons[candidate];
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(d.service), QString::fromLatin1(d.path),
                                               propertiesInterface, QStringLiteral("Get"));
    // Get wants an interface and a property; the interface has the same text as the service name.
    call << QString::fromLatin1(d.service) << activeProfile;
    // The watcher is a child of this object, so an answer still pending at destruction is dropped
    // with it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, candidate](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            // Only the first search moves on to another name. When a later re-read fails, the last
            // known state stays.
            if (!daemon_) read(candidate + 1);
            return;
        }
        // Subscribes once, on the first answer; re-reads find daemon_ set and skip this.
        if (!daemon_) {
            daemon_ = candidate;
            const auto& found = daemons[candidate];
            bus_.connect(QString::fromLatin1(found.service), QString::fromLatin1(found.path), propertiesInterface,
                         QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QDBusMessage)));
        }
        apply(reply.value().variant().toString());
    });
}

void QtPowerState::propertiesChanged(const QDBusMessage& message) {
    const auto args = message.arguments();
    // The three arguments are the interface, the changed values and the names of properties
    // invalidated without a value. Signals about other interfaces on the same path are ignored.
    if (!daemon_ || args.size() != 3 || args[0].toString() != QString::fromLatin1(daemons[*daemon_].service)) return;
    const auto changed = qdbus_cast<QVariantMap>(args[1]);
    if (const auto profile = changed.find(activeProfile); profile != changed.end()) {
        apply(profile->toString());
    } else if (qdbus_cast<QStringList>(args[2]).contains(activeProfile)) {
        // The signal says the profile changed but not to what, so it is asked for again.
        read(*daemon_);
    }
}

void QtPowerState::apply(const QString& profile) {
    const bool lowPower = profile == QStringLiteral("power-saver");
    if (lowPower == lowPower_) return;
    // Stored before notifying, so an observer that queries the mode from its callback gets the new
    // value.
    lowPower_ = lowPower;
    observers_.notify();
}

}  // namespace vexa
