#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>

#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

class AppDelegate;

/// Why a system action could not be carried out; each has one fixed message.
enum class VexaIntentError {
    notReady,
    noReading,
    missingItem,
    presetUnavailable,
    panelUnavailable,
};

/// The fixed message of an error, localized when asked for.
std::string errorDescription(VexaIntentError error);

/// An action whose caller went away: it ends without a result and without one of the errors.
struct IntentCancelled {
    bool operator==(const IntentCancelled&) const = default;
};

/// How an action ends: its result, one of its errors, or cancelled.
template <class T>
using IntentResult = std::variant<T, VexaIntentError, IntentCancelled>;

/// Where the system actions find the running application: the delegate, held weakly, from launch
/// until termination. Main thread only.
class VexaIntentRuntime {
public:
    static std::shared_ptr<AppDelegate> delegate() { return slot().lock(); }
    static void setDelegate(std::weak_ptr<AppDelegate> delegate) { slot() = std::move(delegate); }

    /// How many times the wait looks for the delegate, and the pause between two looks.
    static constexpr int delegateLooks = 30;
    static constexpr double delegatePause = 0.1;

    using DelegateCompletion = std::function<void(IntentResult<std::shared_ptr<AppDelegate>>)>;
    /// Hands the delegate to `completion`: at once when it is there, else after one of up to 30
    /// pauses of 100 ms on `timer` (the main thread's queue), failing with `notReady` after the
    /// thirtieth. A stop requested on `cancel` ends a pause at once with `IntentCancelled`, which
    /// is then delivered through `timer`. `timer` must outlive the wait.
    static void waitForDelegate(SerialQueue& timer, std::stop_token cancel, DelegateCompletion completion);

private:
    static std::weak_ptr<AppDelegate>& slot() {
        static std::weak_ptr<AppDelegate> instance;
        return instance;
    }
};

}  // namespace vexa
