/*
 * Turns sleep, session and screen blanking signals from D-Bus into pause reports, and mount table
 * changes into volume notices. The constructor starts each source by itself, so a missing bus or
 * an unwatchable mount table costs only that source and leaves a note on stderr. On the buses,
 * asynchronous calls first find out what to follow, and their replies then subscribe slots to
 * signals. Those slots check the message and hand a reason and a direction to one reporting
 * method, which stores both in members that the pause observers read when notified.
 */
#include "Vexa/Platform/Qt/QtLifecycle.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <array>
#include <cstdio>

#include "Vexa/Platform/Linux/MountTableWatch.h"

namespace vexa {
namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString logindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

struct ScreenSaver {
    const char* service;  // also the interface
    const char* path;
};
// In order of preference; only the first that runs is followed, so one blanking counts once.
constexpr std::array<ScreenSaver, 5> screenSavers{{
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
}};

void note(const char* message) { std::fprintf(stderr, "meridune: %s\n", message); }

// The second error is compared by name because QDBusError has no enumerator for it.
bool serviceIsMissing(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
}

/// Calls `done` with the finished call; the watcher belongs to `owner`, so nothing is called
/// once the owner is gone.
template <class F>
void whenFinished(QObject* owner, const QDBusPendingCall& call, F done) {
    auto* watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [done](QDBusPendingCallWatcher* w) {
        // Deletion is deferred because the watcher is still emitting its own signal, and `done`
        // reads the reply from it on the next line.
        w->deleteLater();
        done(*w);
    });
}

}  // namespace

QtLifecycle::QtLifecycle(QDBusConnection systemBus, QDBusConnection sessionBus, const std::string& mountTable)
    : system_(std::move(systemBus)),
      session_(std::move(sessionBus)),
      mounts_(std::make_unique<MountTableWatch>(mountTable)) {
    if (mounts_->valid()) {
        // The kernel flags a changed mount table as an exceptional condition on the descriptor,
        // not as new data to read, so a Read notifier would be the wrong kind.
        mountNotifier_ = new QSocketNotifier(mounts_->fd(), QSocketNotifier::Exception, this);
        // The dispatcher's own poll already acknowledged the change.
        connect(mountNotifier_, &QSocketNotifier::activated, this, [this] { volumeObservers_.notify(); });
    } else {
        note("the mount table cannot be watched: mounts do not refresh the volume list");
    }
    if (system_.isConnected()) {
        watchLogind();
    } else {
        note("no system bus: sleep and session switches do not pause sampling");
    }
    if (session_.isConnected()) {
        findScreenSaver(0);
    } else {
        note("no session bus: blanked displays do not pause sampling");
    }
}

QtLifecycle::~QtLifecycle() = default;

Observation QtLifecycle::observePauses(PauseHandler begin, PauseHandler end) {
    return pauseObservers_.observe([this, begin = std::move(begin), end = std::move(end)] {
        // The direction is looked up at each notification, so one registration serves both
        // handlers; an empty handler is skipped.
        const auto& handler = begins_ ? begin : end;
        if (handler) handler(reason_);
    });
}

Observation QtLifecycle::observeVolumes(std::function<void()> changed) {
    return volumeObservers_.observe(std::move(changed));
}

void QtLifecycle::report(const char* reason, bool begins) {
    // Both members must be set before notifying, because the observers get no arguments and read
    // them from here.
    reason_ = reason;
    begins_ = begins;
    pauseObservers_.notify();
}

void QtLifecycle::watchLogind() {
    // "auto": this process's session, or the user's graphical one when the process has none.
    auto call = QDBusMessage::createMethodCall(logindService, logindPath, logindManager, QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    whenFinished(this, system_.asyncCall(call), [this](QDBusPendingCallWatcher& w) {
        QDBusPendingReply<QDBusObjectPath> reply = w;
        // Only a missing service ends the setup. After any other error, such as no session for
        // this process, sleep is still followed, since that signal comes from the manager and
        // needs no session.
        if (reply.isError() && serviceIsMissing(reply.error())) {
            note("logind is not running: sleep and session switches do not pause sampling");
            return;
        }
        system_.connect(logindService, logindPath, logindManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(QDBusMessage)));
        if (reply.isError()) {
            note("no login session: session switches do not pause sampling");
            return;
        }
        watchSession(reply.value().path());
    });
}

void QtLifecycle::watchSession(const QString& path) {
    // Kept because a later read of the property has to address the same session object.
    sessionPath_ = path;
    system_.connect(logindService, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(sessionPropertiesChanged(QDBusMessage)));
}

void QtLifecycle::readSessionActive() {
    auto call = QDBusMessage::createMethodCall(logindService, sessionPath_, propertiesInterface, QStringLiteral("Get"));
    call << logindSession << QStringLiteral("Active");
    whenFinished(this, system_.asyncCall(call), [this](QDBusPendingCallWatcher& w) {
        QDBusPendingReply<QDBusVariant> reply = w;
        // Active is the opposite of paused: a reply of true ends the pause, false begins one. A
        // failed read reports nothing, so the last reported state stands.
        if (!reply.isError()) report(PauseReason::session, !reply.value().variant().toBool());
    });
}

void QtLifecycle::prepareForSleep(const QDBusMessage& message) {
    const auto args = message.arguments();
    // The slot takes the raw message, so its shape is checked here: exactly one argument, and a
    // real bool, not something QVariant would convert to one. True comes before the sleep and
    // begins the pause, false comes after it and ends it.
    if (args.size() != 1 || args[0].metaType() != QMetaType::fromType<bool>()) return;
    report(PauseReason::system, args[0].toBool());
}

void QtLifecycle::sessionPropertiesChanged(const QDBusMessage& message) {
    const auto args = message.arguments();
    // The arguments are the interface, the changed values and the names of invalidated properties.
    // Changes to other interfaces of the same object are dropped.
    if (args.size() != 3 || args[0].toString() != logindSession) return;
    // A nested map arrives still marshalled as a QDBusArgument, which qdbus_cast unpacks.
    const auto changed = qdbus_cast<QVariantMap>(args[1]);
    if (const auto active = changed.find(QStringLiteral("Active")); active != changed.end()) {
        report(PauseReason::session, !active->toBool());
    } else if (qdbus_cast<QStringList>(args[2]).contains(QStringLiteral("Active"))) {
        readSessionActive();
    }
}

void QtLifecycle::screenSaverActiveChanged(const QDBusMessage& message) {
    const auto args = message.arguments();
    if (args.size() != 1 || args[0].metaType() != QMetaType::fromType<bool>()) return;
    report(PauseReason::screens, args[0].toBool());
}

// Tries one candidate per reply: a name without an owner, or a failed call, moves on to the next
// index. With five entries, index 5 means that all were tried, and the search ends with a note.
void QtLifecycle::findScreenSaver(std::size_t candidate) {
    if (candidate == screenSavers.size()) {
        note("no screen saver on the session bus: blanked displays do not pause sampling");
        return;
    }
    auto call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QString::fromLatin1(screenSavers[candidate].service);
    whenFinished(this, session_.asyncCall(call), [this, candidate](QDBusPendingCallWatcher& w) {
        QDBusPendingReply<bool> reply = w;
        if (reply.isError() || !reply.value()) {
            findScreenSaver(candidate + 1);
            return;
        }
        const auto& saver = screenSavers[candidate];
        // The service name is passed twice, as sender and as interface. No further candidate is
        // asked after this, which ends the chain of calls.
        session_.connect(QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                         QString::fromLatin1(saver.service), QStringLiteral("ActiveChanged"), this,
                         SLOT(screenSaverActiveChanged(QDBusMessage)));
    });
}

}  // namespace vexa
