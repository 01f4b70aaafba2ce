/*
 * Turns notifications from the center into delayed, coalesced handler calls. The callback that
 * observe registers drops unwanted senders and passes the rest to a shared ObservationState, which
 * opens a window and has the timer call the handler when it ends. The LinkObservation handed back
 * owns the registration and ends it on cancel or destruction.
 */
#include "OstrelLink/LinkNotifier.h"

namespace ostrellink {

bool NotificationCoalescer::receive(double uptime) {
    // With a deadline of 10.02, a call at 10.01 is dropped, while one at exactly 10.02 opens a
    // window up to 10.04.
    if (deadline && uptime < *deadline) return false;
    deadline = uptime + window;
    return true;
}

ObservationState::ObservationState(Handler handler, std::shared_ptr<LinkTimer> timer)
    : handler_(std::move(handler)), timer_(std::move(timer)) {}

void ObservationState::receive(const AppID& sender) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || !coalescer_.receive(timer_->uptime())) return;
    }
    // The captured shared pointer keeps the state alive until the timer has run, even if the
    // observation is gone by then. The lock is already released here.
    timer_->after(NotificationCoalescer::window, [self = shared_from_this(), sender] {
        if (self->cancelled()) return;
        self->handler_(sender);
    });
}

void ObservationState::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

bool ObservationState::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

LinkObservation::LinkObservation(std::shared_ptr<NotificationCenter> center, std::uint64_t token,
                                 std::shared_ptr<ObservationState> state)
    : center_(std::move(center)), token_(token), state_(std::move(state)) {}

LinkObservation::~LinkObservation() { cancel(); }

void LinkObservation::cancel() {
    // Flagged before the observer is removed, because removal alone would not stop a handler call
    // the timer already holds.
    state_->cancel();
    std::optional<std::uint64_t> token;
    {
        std::lock_guard lock(mutex_);
        // Taking the token under the lock lets only one of several cancel calls remove the
        // observer.
        token.swap(token_);
    }
    if (token) center_->removeObserver(*token);
}

namespace LinkNotifier {

void post(const AppID& appID, NotificationCenter& center) { center.post(appID.rawValue); }

std::unique_ptr<LinkObservation> observe(std::optional<AppID> appID, std::optional<AppID> receiver,
                                         ObservationState::Handler handler, std::shared_ptr<NotificationCenter> center,
                                         std::shared_ptr<LinkTimer> timer) {
    auto state = std::make_shared<ObservationState>(std::move(handler), std::move(timer));
    std::optional<std::string> filter;
    if (appID) filter = appID->rawValue;
    const auto token =
        center->addObserver(std::move(filter), [state, receiver](const std::optional<std::string>& object) {
            if (!object) return;
            // An app never wakes itself.
            if (receiver && *object == receiver->rawValue) return;
            state->receive(AppID{*object});
        });
    return std::make_unique<LinkObservation>(std::move(center), token, std::move(state));
}

}  // namespace LinkNotifier

}  // namespace ostrellink
