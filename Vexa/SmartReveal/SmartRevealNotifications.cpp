/*
 * Hands notifications and permission requests to the process's notifier and logs what fails. Each
 * of the two calls builds one report closure and uses it on both paths: passed on as the
 * notifier's callback, or run directly with a fixed error when there is no notifier. Callers
 * therefore see the same handling either way, though not the same timing.
 */
#include "Vexa/SmartReveal/SmartRevealNotifications.h"

#include "Vexa/Platform/Log.h"
#include "Vexa/Platform/UUID.h"

namespace vexa {

namespace {

const Logger& logger() {
    static const Logger instance("vaz.uvarudorerur.vexa", "SmartReveal");
    return instance;
}

const UserNotifierError noService{"No notification service is available."};

}  // namespace

const std::shared_ptr<SmartRevealNotifications>& SmartRevealNotifications::shared() {
    // The constructor is private, which std::make_shared could not reach, so the instance is made
    // with new.
    static const std::shared_ptr<SmartRevealNotifications> instance(new SmartRevealNotifications());
    return instance;
}

void SmartRevealNotifications::post(const std::string& title, const std::string& reason) {
    const auto report = [](const std::optional<UserNotifierError>& error) {
        if (error) logger().error("Could not post Smart Reveal notification: %{public}s", error->localizedDescription);
    };
    const auto center = UserNotifier::current();
    if (!center) return report(noService);
    center->add(UserNotificationRequest{UUID::random().uuidString(), title, reason}, report);
}

void SmartRevealNotifications::requestAuthorization(std::function<void()> done) {
    const auto report = [done = std::move(done)](bool, const std::optional<UserNotifierError>& error) {
        if (error) logger().error("Could not request notification permission: %{public}s", error->localizedDescription);
        // Runs after a refusal or an error as well, so it tells the caller that the request ended,
        // not that permission was given.
        if (done) done();
    };
    const auto center = UserNotifier::current();
    // Here done runs before requestAuthorization returns, so a caller must have its state ready
    // before the call.
    if (!center) return report(false, noService);
    center->requestAuthorization(NotificationAuthorizationOptions{.alert = true}, report);
}

void SmartRevealNotifications::willPresent(const UserNotificationRequest&,
                                           std::function<void(NotificationPresentationOptions)> answer) {
    answer(NotificationPresentationOptions{.banner = true, .list = true});
}

}  // namespace vexa
