/*
 * Delivers notifications synchronously inside the process, so that tests need not wait for them. A
 * post is recorded, then the onPost hook runs, then deliver calls the matching observers. One
 * mutex guards the observers, the token counter and the record, and it is released before a hook
 * or an observer is called.
 */
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OstrelLink/NotificationCenter.h"

namespace ostrellink::testing {

/// An in-process center: a post reaches the matching observers at once, on the poster's thread,
/// and is recorded. `deliver` hands observers a notification without a text object.
class FakeNotificationCenter final : public NotificationCenter {
public:
    void post(const std::string& object) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(object);
            // Copied under the lock and called after it is released: a hook that calls back into
            // this center would otherwise block on the mutex.
            hook = onPost;
        }
        if (hook) hook();
        deliver(object);
    }

    std::uint64_t addObserver(std::optional<std::string> object, Delivery delivery) override {
        std::lock_guard lock(mutex_);
        observers_.emplace(next_, Observer{std::move(object), std::move(delivery)});
        // Tokens count up from 1 and are not reused. The map is ordered by token, so observers are
        // called in the order they were added.
        return next_++;
    }

    void removeObserver(std::uint64_t token) override {
        std::lock_guard lock(mutex_);
        observers_.erase(token);
    }

    void deliver(const std::optional<std::string>& object) {
        std::vector<Delivery> deliveries;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [token, observer] : observers_) {
                // An observer without an object hears everything; one with an object hears just an
                // equal text, so a notification without text passes it by.
                if (!observer.object || observer.object == object) deliveries.push_back(observer.delivery);
            }
        }
        // Running on copies lets an observer add or remove observers. One removed after the copy
        // was made still gets this delivery.
        for (const auto& delivery : deliveries) delivery(object);
    }

    std::vector<std::string> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    std::size_t observerCount() const {
        std::lock_guard lock(mutex_);
        return observers_.size();
    }

    /// Runs inside post, before delivery.
    std::function<void()> onPost;

private:
    struct Observer {
        std::optional<std::string> object;
        Delivery delivery;
    };
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t next_ = 1;
    std::vector<std::string> posted_;
};

}  // namespace ostrellink::testing
