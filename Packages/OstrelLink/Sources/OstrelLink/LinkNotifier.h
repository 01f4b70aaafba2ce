#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "OstrelLink/Identifiers.h"
#include "OstrelLink/LinkTimer.h"
#include "OstrelLink/NotificationCenter.h"

namespace ostrellink {

/// Lets through one notification per window: the first one, and the next one at or after the
/// end of its window.
struct NotificationCoalescer {
    static constexpr double window = 0.02;  ///< seconds

    std::optional<double> deadline;  ///< uptime at which the open window ends; none before the first

    /// True, opening a window, when there is none or `uptime` has reached its end; else false.
    bool receive(double uptime);

    bool operator==(const NotificationCoalescer&) const = default;
};

/// One observation's coalescing and cancellation, shared by the center's deliveries and the
/// delayed handler calls, which may run on different threads at once.
class ObservationState : public std::enable_shared_from_this<ObservationState> {
public:
    using Handler = std::function<void(const AppID& sender)>;

    ObservationState(Handler handler, std::shared_ptr<LinkTimer> timer);

    /// Opens a window unless one is open, and then calls the handler with this sender one window
    /// later on the timer's thread, unless cancelled by then. Inside an open window, drops it.
    void receive(const AppID& sender);
    void cancel();
    bool cancelled() const;

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    NotificationCoalescer coalescer_;
    const Handler handler_;
    const std::shared_ptr<LinkTimer> timer_;
};

/// A live observation of the change notification. Destroying it cancels it.
class LinkObservation {
public:
    LinkObservation(std::shared_ptr<NotificationCenter> center, std::uint64_t token,
                    std::shared_ptr<ObservationState> state);
    ~LinkObservation();
    LinkObservation(const LinkObservation&) = delete;
    LinkObservation& operator=(const LinkObservation&) = delete;

    /// Stops every later handler call (a call that already passed its check still happens) and
    /// removes the observer from the center. Safe to call more than once.
    void cancel();

private:
    std::mutex mutex_;
    std::shared_ptr<NotificationCenter> center_;
    std::optional<std::uint64_t> token_;
    std::shared_ptr<ObservationState> state_;
};

/// Every app of the suite announces that it changed something in the link tree with one
/// notification carrying its identifier; the others re-read what they care about.
namespace LinkNotifier {

inline constexpr const char* name = "rid.ozidivezudid.ivuz.avavazi";

/// Posts the notification with the app's identifier as its object, for immediate delivery.
void post(const AppID& appID, NotificationCenter& center = *NotificationCenter::sessionBus());

/// Calls `handler` with the sender of a notification, at most once per coalescing window and
/// one window after the notification that opened it, on the timer's thread (never under a lock
/// of the observation). With `appID`, only that app's notifications count; notifications of
/// `receiver` (the observing app itself), and those without a text object, are dropped.
std::unique_ptr<LinkObservation> observe(std::optional<AppID> appID, std::optional<AppID> receiver,
                                         ObservationState::Handler handler,
                                         std::shared_ptr<NotificationCenter> center = NotificationCenter::sessionBus(),
                                         std::shared_ptr<LinkTimer> timer = LinkTimer::utility());

}  // namespace LinkNotifier

}  // namespace ostrellink
