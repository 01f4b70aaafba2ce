#pragma once

#include <memory>
#include <string>

namespace vexa {

class AppDelegate;

/// Why a system action could not be carried out; each has one fixed message.
enum class VexaIntentError {
    notReady,
    noReading,
    panelUnavailable,
};

/// The fixed, localized message of an error.
std::string localizedDescription(VexaIntentError error);

/// Where the system actions find the running application: the delegate, held weakly, from launch
/// until termination.
class VexaIntentRuntime {
public:
    static std::shared_ptr<AppDelegate> delegate() { return slot().lock(); }
    static void setDelegate(std::weak_ptr<AppDelegate> delegate) { slot() = std::move(delegate); }

private:
    static std::weak_ptr<AppDelegate>& slot() {
        static std::weak_ptr<AppDelegate> instance;
        return instance;
    }
};

}  // namespace vexa
