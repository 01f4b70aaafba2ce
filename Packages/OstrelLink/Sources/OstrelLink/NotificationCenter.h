#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrellink {

/// Carries the link's change notification between the processes of the suite: one name, and
/// as object the text of the app that changed something.
class NotificationCenter {
public:
    /// Called for each notification with its object, or none when it carried no text.
    using Delivery = std::function<void(const std::optional<std::string>& object)>;

    virtual ~NotificationCenter() = default;

    /// Sends the notification to every observer in every process, at once. Reports nothing.
    virtual void post(const std::string& object) = 0;
    /// Delivers every later notification whose object equals `object` (all of them when none)
    /// on the center's own thread. Returns the token that removes the observer.
    virtual std::uint64_t addObserver(std::optional<std::string> object, Delivery delivery) = 0;
    /// No delivery starts after this returns; one already under way may still finish.
    virtual void removeObserver(std::uint64_t token) = 0;

    /// The signal on the session bus that every app of the suite sends and listens for:
    /// path "/rid/ozidivezudid/ivuz/avavazi", interface "rid.ozidivezudid.ivuz", member
    /// "avavazi", one string argument. A new connection, made on first use.
    static std::shared_ptr<NotificationCenter> makeSessionBus();
    /// One session-bus center shared by the whole process.
    static std::shared_ptr<NotificationCenter> sessionBus();
};

}  // namespace ostrellink
