/*
 * Gives the intent errors their localized texts and runs the wait for the application's delegate.
 * waitForDelegate() starts a DelegateWait, which looks at once and then alternates pauses on the
 * timer queue with further looks. A delegate, a stop or the last pause ends it through finish(),
 * which calls the completion once.
 */
#include "Vexa/App/VexaIntentRuntime.h"

#include <optional>
#include <utility>

#include "Vexa/Platform/L10n.h"

namespace vexa {

std::string errorDescription(VexaIntentError error) {
    switch (error) {
        case VexaIntentError::notReady: return L10n::text("Meridune is not ready.");
        case VexaIntentError::noReading: return L10n::text("No reading is available for this metric.");
        case VexaIntentError::missingItem: return L10n::text("This menu bar item is no longer available.");
        case VexaIntentError::presetUnavailable: return L10n::text("Meridune couldn’t activate this preset.");
        case VexaIntentError::panelUnavailable: return L10n::text("Meridune couldn’t open a menu bar panel.");
    }
    return {};
}

namespace {

/// One action's wait, kept alive by the pause queued for it; each wait counts its own looks.
class DelegateWait : public std::enable_shared_from_this<DelegateWait> {
public:
    DelegateWait(SerialQueue& timer, std::stop_token cancel, VexaIntentRuntime::DelegateCompletion completion)
        : timer_(timer), cancel_(std::move(cancel)), completion_(std::move(completion)) {}

    // Needs a wait already owned by a shared_ptr, so this cannot be done in the constructor.
    void start() {
        // The stop may come from another thread; the answer always comes through the queue.
        cancelled_.emplace(cancel_, [weak = weak_from_this(), &timer = timer_] {
            // Held weakly because the wait owns this callback: a strong pointer would make it own
            // itself.
            timer.post([weak] {
                if (auto wait = weak.lock()) wait->finish(IntentCancelled{});
            });
        });
        look();
    }

private:
    void look() {
        // Within one look the delegate wins over a requested stop.
        if (auto delegate = VexaIntentRuntime::delegate()) return finish(std::move(delegate));
        if (cancel_.stop_requested()) return finish(IntentCancelled{});
        timer_.postAfter(VexaIntentRuntime::delegatePause, [self = shared_from_this()] { self->resume(); });
    }

    // The first look comes before any pause, so 30 looks span 29 pauses; the thirtieth, after
    // about 3 s, ends in notReady. After a cancellation the queued pause still fires and finds no
    // completion.
    void resume() {
        if (!completion_) return;
        // A delegate that appears during the last pause is not looked for any more.
        if (++pauses_ >= VexaIntentRuntime::delegateLooks) return finish(VexaIntentError::notReady);
        look();
    }

    void finish(IntentResult<std::shared_ptr<AppDelegate>> result) {
        if (!completion_) return;
        // Emptied before the call, so a late stop or pause, or a completion that re-enters, cannot
        // answer twice.
        auto completion = std::exchange(completion_, nullptr);
        completion(std::move(result));
    }

    SerialQueue& timer_;
    std::stop_token cancel_;
    VexaIntentRuntime::DelegateCompletion completion_;
    int pauses_ = 0;
    std::optional<std::stop_callback<std::function<void()>>> cancelled_;
};

}  // namespace

void VexaIntentRuntime::waitForDelegate(SerialQueue& timer, std::stop_token cancel, DelegateCompletion completion) {
    std::make_shared<DelegateWait>(timer, std::move(cancel), std::move(completion))->start();
}

}  // namespace vexa
