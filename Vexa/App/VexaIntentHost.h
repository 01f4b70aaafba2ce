#pragma once

#include <string>

#include "Vexa/App/VexaIntentRuntime.h"
#include "Vexa/Platform/IntentHost.h"
#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

/// The stable name under which an error leaves the process ("NotReady", "NoReading", …).
std::string errorName(VexaIntentError error);

/// The system actions behind the desktop's side of them: turns the words of a call into an
/// action with its parameters, runs it, and answers with its result, its error and fixed message,
/// or nothing once cancelled. Waits for the delegate on `timer`, the main thread's queue.
class VexaIntentHost final : public IntentHost {
public:
    VexaIntentHost(SerialQueue& timer, std::string applicationName);

    void readMetric(const std::string& metric, std::stop_token cancel,
                    std::function<void(IntentAnswer<std::string>)> done) override;
    void selectPreset(const std::string& preset, std::stop_token cancel, Done done) override;
    void setItemVisibility(const std::string& itemID, bool visible, std::stop_token cancel, Done done) override;
    void openPanel(std::stop_token cancel, Done done) override;
    void listItems(std::stop_token cancel, Items done) override;
    void findItems(std::vector<std::string> itemIDs, std::stop_token cancel, Items done) override;
    std::string description() const override;

private:
    SerialQueue& timer_;
    std::string applicationName_;
};

}  // namespace vexa
