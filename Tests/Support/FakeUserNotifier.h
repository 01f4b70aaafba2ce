/*
 * Queues notification and authorization calls instead of acting on them. Each call is stored with
 * its completion in call order, and the test later invokes that completion to play the system's
 * answer, at a time and with a result it picks.
 */
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Vexa/Platform/UserNotifier.h"

namespace vexa::testing {

/// A notifier that keeps every call and answers only when a test tells it to.
class FakeUserNotifier final : public UserNotifier {
public:
    struct Added {
        UserNotificationRequest request;
        Completion completion;
    };
    struct AuthorizationRequest {
        NotificationAuthorizationOptions options;
        AuthorizationCompletion completion;
    };

    void add(const UserNotificationRequest& request, Completion completion) override {
        // The request is copied, so the record stays valid after the caller's object is gone.
        added.push_back({request, std::move(completion)});
    }
    void requestAuthorization(NotificationAuthorizationOptions options, AuthorizationCompletion completion) override {
        authorizations.push_back({options, std::move(completion)});
    }
    void setDelegate(std::weak_ptr<UserNotifierDelegate> d) override { delegate = std::move(d); }

    std::vector<Added> added;
    std::vector<AuthorizationRequest> authorizations;
    // Weak, so the notifier does not keep the delegate alive; lock it before use.
    std::weak_ptr<UserNotifierDelegate> delegate;
};

}  // namespace vexa::testing
