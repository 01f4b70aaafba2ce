#pragma once

#include <memory>

#include "Vexa/Platform/BundleInfo.h"
#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/SerialQueue.h"
#include "Vexa/Platform/Updater.h"

namespace vexa {

/// Lets the user check for a newer version from the About page. Configured only when the build
/// names an https feed with a host and a 32-byte signing key; an unconfigured service never does
/// anything. Nothing starts at launch: the updater is made and started on the first check.
/// Main thread only; observers are told when `canCheck` or `startupFailed` change value.
class VexaUpdateService {
public:
    VexaUpdateService(const BundleInfo& bundle, UpdaterFactory makeUpdater, MainPoster& mainPoster);
    VexaUpdateService(const VexaUpdateService&) = delete;
    VexaUpdateService& operator=(const VexaUpdateService&) = delete;

    bool isConfigured() const { return isConfigured_; }
    bool canCheck() const { return canCheck_; }
    bool startupFailed() const { return startupFailed_; }

    /// Starts the updater when needed and asks it to check, if it can check now.
    void checkForUpdates();

    [[nodiscard]] Observation observe(ObserverList::Observer observer) {
        return observers_.observe(std::move(observer));
    }

    /// Whether the bundle's feed address and key make a usable configuration.
    static bool isConfiguredBy(const BundleInfo& bundle);

private:
    void setCanCheck(bool value);
    void setStartupFailed(bool value);

    const bool isConfigured_;
    bool canCheck_ = true;
    bool startupFailed_ = false;
    UpdaterFactory makeUpdater_;
    MainPoster& mainPoster_;
    std::unique_ptr<Updater> controller_;
    Observation readiness_;
    ObserverList observers_;
    Lifetime lifetime_;
};

}  // namespace vexa
