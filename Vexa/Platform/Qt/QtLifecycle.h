#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "Vexa/Platform/Lifecycle.h"
#include "Vexa/Platform/ObserverList.h"

class QDBusMessage;
class QSocketNotifier;

namespace vexa {

class MountTableWatch;

/// The machine's comings and goings as this desktop reports them:
/// - "system": logind's PrepareForSleep on the system bus;
/// - "screens": the desktop's screen saver (ActiveChanged of the first of the freedesktop, GNOME,
///   MATE, Cinnamon and Xfce screen savers that runs), which blanks and locks the displays;
/// - "session": the Active property of logind's session for this process;
/// - volumes: the exceptional condition the kernel raises on an open mount-table file.
/// Everything is asynchronous on the main thread. A missing service is noted once on the log and
/// its events simply never come. Signals count only from the current owner of the service's name.
class QtLifecycle final : public QObject, public Lifecycle {
    Q_OBJECT
public:
    QtLifecycle(QDBusConnection systemBus, QDBusConnection sessionBus,
                const std::string& mountTable = "/proc/self/mountinfo");
    ~QtLifecycle() override;

    Observation observePauses(PauseHandler begin, PauseHandler end) override;
    Observation observeVolumes(std::function<void()> changed) override;

private Q_SLOTS:
    void prepareForSleep(const QDBusMessage& message);
    void sessionPropertiesChanged(const QDBusMessage& message);
    void screenSaverActiveChanged(const QDBusMessage& message);

private:
    void watchLogind();
    void watchSession(const QString& path);
    void readSessionActive();
    void findScreenSaver(std::size_t candidate);
    void report(const char* reason, bool begins);

    QDBusConnection system_;
    QDBusConnection session_;
    QString sessionPath_;
    std::unique_ptr<MountTableWatch> mounts_;
    QSocketNotifier* mountNotifier_ = nullptr;
    ObserverList pauseObservers_;
    ObserverList volumeObservers_;
    // The event being told to the pause observers.
    std::string reason_;
    bool begins_ = false;
};

}  // namespace vexa
