#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "Vexa/Platform/SingleInstance.h"

namespace vexa {

/// One running instance per session bus, in the manner of desktop applications: the running
/// instance owns the application's identifier as a bus name and serves the
/// "org.freedesktop.Application" interface at the identifier's path ("a.b.c" at "/a/b/c"); a later
/// start calls Open with its URLs, or Activate without any. Everything is asynchronous.
///
/// The session bus admits only the user's own programs, so a caller is not checked further; the
/// strings it sends are handed on as they are, and the receiver accepts only its own routes.
///
/// The running instance hears the connection's loss (the library's local "Disconnected" signal)
/// and reports it once as the end of the session.
class QtSingleInstance final : public QObject, public SingleInstance {
    Q_OBJECT
public:
    QtSingleInstance(QDBusConnection bus, const QString& identifier);
    ~QtSingleInstance() override;

    void setHandlers(OpenHandler open, std::function<void()> reopen) override;
    void setSessionEndHandler(std::function<void()> ended) override;
    void start(std::vector<std::string> urls, std::function<void(Role)> done) override;

private Q_SLOTS:
    /// The connection's own "Disconnected" signal: the bus is gone.
    void disconnected();

private:
    friend class ApplicationAdaptor;
    void opened(const QStringList& urls);
    void reopened();
    void forward(const std::vector<std::string>& urls, std::function<void(Role)> done);
    void finish(std::function<void(Role)> done, Role role);

    QDBusConnection bus_;
    QString name_;
    QString path_;
    bool registered_ = false;
    bool owner_ = false;
    OpenHandler open_;
    std::function<void()> reopen_;
    std::function<void()> ended_;
    bool watching_ = false;
};

}  // namespace vexa
