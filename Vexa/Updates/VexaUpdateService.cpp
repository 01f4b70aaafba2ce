#include "Vexa/Updates/VexaUpdateService.h"

#include "Vexa/Updates/UpdateFeed.h"

namespace vexa {

VexaUpdateService::VexaUpdateService(const BundleInfo& bundle, UpdaterFactory makeUpdater, MainPoster& mainPoster)
    : isConfigured_(isConfiguredBy(bundle)), makeUpdater_(std::move(makeUpdater)), mainPoster_(mainPoster) {}

bool VexaUpdateService::isConfiguredBy(const BundleInfo& bundle) {
    if (!bundle.updateFeedURL || !bundle.updatePublicKey) return false;
    const auto key = decodeBase64(*bundle.updatePublicKey);
    return isSecureURL(*bundle.updateFeedURL) && key && key->size() == 32;
}

void VexaUpdateService::checkForUpdates() {
    if (!isConfigured_) return;
    if (!controller_) {
        auto updater = makeUpdater_ ? makeUpdater_() : nullptr;
        if (!updater || !updater->start()) {
            // The next request tries again with a fresh updater.
            setStartupFailed(true);
            return;
        }
        setStartupFailed(false);
        controller_ = std::move(updater);
        readiness_ = controller_->observeCanCheck([this, poster = &mainPoster_, weak = lifetime_.weak()](bool value) {
            // Reports may come from any thread; the flag is only ever written on the main thread,
            // and only while the service is still there.
            poster->post([this, weak, value] {
                if (weak.lock()) setCanCheck(value);
            });
        });
    }
    if (controller_->canCheckForUpdates()) controller_->checkForUpdates();
}

void VexaUpdateService::setCanCheck(bool value) {
    if (canCheck_ == value) return;
    canCheck_ = value;
    observers_.notify();
}

void VexaUpdateService::setStartupFailed(bool value) {
    if (startupFailed_ == value) return;
    startupFailed_ = value;
    observers_.notify();
}

}  // namespace vexa
