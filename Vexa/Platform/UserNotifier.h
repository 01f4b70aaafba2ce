#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vexa {

/// A notification to show the user at once.
struct UserNotificationRequest {
    /// Unique per notification: a request never replaces an earlier one.
    std::string identifier;
    std::string title;
    /// Plain text; a backend escapes it where the service reads markup.
    std::string body;

    bool operator==(const UserNotificationRequest&) const = default;
};

/// A failure reported by the notification service, worded for a person.
struct UserNotifierError {
    std::string localizedDescription;
};

/// How a notification is shown: as a banner, kept in the notification list, with a sound.
struct NotificationPresentationOptions {
    bool banner = false;
    bool list = false;
    bool sound = false;

    bool operator==(const NotificationPresentationOptions&) const = default;
};

/// What an application asks permission for.
struct NotificationAuthorizationOptions {
    bool alert = false;
    bool sound = false;
    bool badge = false;
};

/// Decides how each notification is shown.
class UserNotifierDelegate {
public:
    virtual ~UserNotifierDelegate() = default;
    /// Asked before each notification is shown; answers exactly once, now or later, on the main
    /// thread.
    virtual void willPresent(const UserNotificationRequest& request,
                             std::function<void(NotificationPresentationOptions)> answer) = 0;
};

/// The desktop's notification service. Nothing blocks: every answer arrives through a
/// completion, exactly once, later, on the main thread.
class UserNotifier {
public:
    using Completion = std::function<void(std::optional<UserNotifierError> error)>;
    using AuthorizationCompletion = std::function<void(bool granted, std::optional<UserNotifierError> error)>;

    virtual ~UserNotifier() = default;

    /// Delivers the notification; the completion carries the service's error, if any.
    virtual void add(const UserNotificationRequest& request, Completion completion) = 0;
    /// Asks whether notifications with these options can be shown.
    virtual void requestAuthorization(NotificationAuthorizationOptions options, AuthorizationCompletion completion) = 0;
    /// Held weakly; without one every notification is shown as a banner, listed, with sound.
    virtual void setDelegate(std::weak_ptr<UserNotifierDelegate> delegate) = 0;

    /// The process's notifier; none until the application installs one.
    static std::shared_ptr<UserNotifier> current() {
        std::lock_guard lock(slot().mutex);
        return slot().notifier;
    }
    static void setCurrent(std::shared_ptr<UserNotifier> notifier) {
        std::lock_guard lock(slot().mutex);
        slot().notifier = std::move(notifier);
    }

private:
    struct Slot {
        std::mutex mutex;
        std::shared_ptr<UserNotifier> notifier;
    };
    static Slot& slot() {
        static Slot instance;
        return instance;
    }
};

}  // namespace vexa
