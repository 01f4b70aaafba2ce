#pragma once

#include <QDBusConnection>
#include <QObject>
#include <optional>

#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/PowerState.h"

class QDBusMessage;

namespace vexa {

/// Low-power mode as power-profiles-daemon's active profile "power-saver", read and followed
/// asynchronously on the system bus. Until the first answer, and without the daemon (noted once
/// on the log), the mode is off.
class QtPowerState final : public QObject, public PowerState {
    Q_OBJECT
public:
    explicit QtPowerState(QDBusConnection systemBus);
    ~QtPowerState() override;

    bool isLowPowerModeEnabled() const override { return lowPower_; }
    Observation observe(std::function<void()> changed) override;

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message);

private:
    /// Reads the profile from the daemon under the given name, trying the next name until one
    /// answers; the first that answers is followed from then on.
    void read(std::size_t candidate);
    void apply(const QString& profile);

    QDBusConnection bus_;
    std::optional<std::size_t> daemon_;  // which of the daemon's names answered
    bool lowPower_ = false;
    ObserverList observers_;
};

}  // namespace vexa
