#pragma once

#include <functional>
#include <memory>

#include "Vexa/Platform/Observation.h"

namespace vexa {

/// A software updater that checks a signed feed on request and presents its own interface.
class Updater {
public:
    virtual ~Updater() = default;

    /// Gets the updater ready to check; false when it cannot run.
    virtual bool start() = 0;
    /// Whether a check can start now.
    virtual bool canCheckForUpdates() const = 0;
    /// Reports whether a check can start now: the current value at once, then every change.
    /// Reports may come from any thread.
    virtual Observation observeCanCheck(std::function<void(bool)> observer) = 0;
    /// A check the user asked for; its outcome is presented by the updater itself.
    virtual void checkForUpdates() = 0;
};

/// Makes a new, unstarted updater.
using UpdaterFactory = std::function<std::unique_ptr<Updater>()>;

}  // namespace vexa
