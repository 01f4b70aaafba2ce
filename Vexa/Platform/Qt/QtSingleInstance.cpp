#include "Vexa/Platform/Qt/QtSingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <utility>

#include "Vexa/Platform/Qt/QtSessionBus.h"

namespace vexa {
namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
// What the D-Bus library itself delivers on a connection when the bus goes away.
const QString localPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString localInterface = QStringLiteral("org.freedesktop.DBus.Local");
const QString disconnectedMember = QStringLiteral("Disconnected");

// RequestName's flag and answers, as the bus daemon defines them.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;
constexpr uint alreadyOwner = 4;

}  // namespace

/// The interface a later start calls. Actions are not offered, so ActivateAction does nothing.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(QtSingleInstance* instance) : QDBusAbstractAdaptor(instance), instance_(instance) {}

public Q_SLOTS:
    void Activate(const QVariantMap&) { instance_->reopened(); }
    void Open(const QStringList& uris, const QVariantMap&) { instance_->opened(uris); }
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

private:
    QtSingleInstance* instance_;
};

QtSingleInstance::QtSingleInstance(QDBusConnection bus, const QString& identifier)
    : bus_(std::move(bus)),
      name_(identifier),
      path_(QLatin1Char('/') + QString(identifier).replace(QLatin1Char('.'), QLatin1Char('/'))) {
    new ApplicationAdaptor(this);
}

QtSingleInstance::~QtSingleInstance() {
    if (watching_)
        bus_.disconnect(QString(), localPath, localInterface, disconnectedMember, this, SLOT(disconnected()));
    if (registered_) bus_.unregisterObject(path_);
    if (owner_) {
        // Let the next start take over at once rather than when this connection closes.
        auto release = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ReleaseName"));
        release << name_;
        bus_.asyncCall(release);
    }
}

void QtSingleInstance::setHandlers(OpenHandler open, std::function<void()> reopen) {
    open_ = std::move(open);
    reopen_ = std::move(reopen);
}

void QtSingleInstance::setSessionEndHandler(std::function<void()> ended) { ended_ = std::move(ended); }

void QtSingleInstance::disconnected() {
    if (!owner_) return;
    owner_ = false;
    registered_ = false;
    if (auto ended = std::exchange(ended_, nullptr)) ended();
}

void QtSingleInstance::opened(const QStringList& urls) {
    if (urls.isEmpty()) {
        reopened();
        return;
    }
    std::vector<std::string> list;
    list.reserve(urls.size());
    for (const auto& url : urls) list.push_back(url.toStdString());
    if (open_) open_(list);
}

void QtSingleInstance::reopened() {
    if (reopen_) reopen_();
}

void QtSingleInstance::finish(std::function<void(Role)> done, Role role) {
    // Always later, never inside start(), so callers see one order whatever the bus does.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), role] { done(role); }, Qt::QueuedConnection);
}

void QtSingleInstance::start(std::vector<std::string> urls, std::function<void(Role)> done) {
    if (!bus_.isConnected()) {
        finish(std::move(done), Role::alone);
        return;
    }
    keepReceiving(bus_);
    // Served before the name is claimed, so a start racing this one never finds the name
    // without the interface behind it.
    registered_ = bus_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
    auto request = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("RequestName"));
    request << name_ << doNotQueue;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, urls = std::move(urls), done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                if (!reply.isError() && (reply.value() == primaryOwner || reply.value() == alreadyOwner)) {
                    owner_ = true;
                    // Watched only now: a start that hands over and exits has no session to end.
                    watching_ = bus_.connect(QString(), localPath, localInterface, disconnectedMember, this,
                                             SLOT(disconnected()));
                    if (!bus_.isConnected()) {
                        // Gone between the answer and the watch: the signal has been delivered already.
                        QMetaObject::invokeMethod(this, &QtSingleInstance::disconnected, Qt::QueuedConnection);
                    }
                    done(Role::running);
                    return;
                }
                if (registered_) bus_.unregisterObject(path_);
                registered_ = false;
                if (reply.isError()) {
                    done(Role::alone);
                    return;
                }
                forward(urls, std::move(done));
            });
}

void QtSingleInstance::forward(const std::vector<std::string>& urls, std::function<void(Role)> done) {
    QDBusMessage call;
    if (urls.empty()) {
        call = QDBusMessage::createMethodCall(name_, path_, applicationInterface, QStringLiteral("Activate"));
        call << QVariantMap{};
    } else {
        QStringList list;
        for (const auto& url : urls) list << QString::fromStdString(url);
        call = QDBusMessage::createMethodCall(name_, path_, applicationInterface, QStringLiteral("Open"));
        call << list << QVariantMap{};
    }
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (!w->isError()) return done(Role::forwarded);
        done(w->error().type() == QDBusError::Disconnected ? Role::busLost : Role::failed);
    });
}

}  // namespace vexa

#include "QtSingleInstance.moc"
