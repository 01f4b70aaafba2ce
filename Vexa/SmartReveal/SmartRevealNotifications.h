#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Vexa/Platform/UserNotifier.h"

namespace vexa {

/// Announces Smart Reveal activations as user notifications through the process's notifier, and,
/// as the notifier's delegate, shows every notification as a banner that stays listed, silently.
/// Keeps no state: no history, no rate limit, no remembered permission. Failures are logged, never
/// shown or returned. Main thread only.
class SmartRevealNotifications final : public UserNotifierDelegate {
public:
    /// The one instance, made on first use.
    static const std::shared_ptr<SmartRevealNotifications>& shared();

    /// Posts a new notification at once, every time (none replaces another). Permission is not
    /// checked first; delivery is reported later, and only a failure is logged.
    void post(const std::string& title, const std::string& reason);

    /// Asks for permission to show alerts (no sound, no badge); whether it was granted is not
    /// kept. `done` runs once the answer arrived.
    void requestAuthorization(std::function<void()> done = {});

    void willPresent(const UserNotificationRequest& request,
                     std::function<void(NotificationPresentationOptions)> answer) override;

private:
    SmartRevealNotifications() = default;
};

}  // namespace vexa
