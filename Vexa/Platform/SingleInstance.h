#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexa {

/// One running program per user session. The first start becomes the running instance and hears
/// the later ones; a later start hands its URLs (or, without any, a plain reopen) to it.
class SingleInstance {
public:
    enum class Role {
        running,    // this process is the running instance; the handlers will be called
        forwarded,  // another instance runs and took this start's request; this one should exit
        alone,      // no session bus: this process runs without hearing later starts
        failed,     // another instance holds the name but did not take the request
        busLost,    // the session bus went away before the running instance could be asked
    };
    using OpenHandler = std::function<void(const std::vector<std::string>& urls)>;

    virtual ~SingleInstance() = default;
    /// What a later start asks of the running instance; called on the main thread.
    virtual void setHandlers(OpenHandler open, std::function<void()> reopen) = 0;
    /// Called once, on the main thread, when the session bus goes away under the running
    /// instance (the session ended, or its bus was stopped): the session is over for it.
    virtual void setSessionEndHandler(std::function<void()> ended) = 0;
    /// Claims the session's name, or forwards `urls` to its owner. `done` is called once, on the
    /// main thread, after the answer; nothing waits for it.
    virtual void start(std::vector<std::string> urls, std::function<void(Role)> done) = 0;
};

}  // namespace vexa
