#pragma once

#include <string>
#include <vector>

namespace vexa {

/// What the entry point tells the application's delegate, in the order the platform would.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    /// Once, from the running event loop.
    virtual void applicationDidFinishLaunching() = 0;
    /// URLs of the app's own scheme: this start's (before launching has finished) and every later
    /// start's.
    virtual void applicationOpenURLs(const std::vector<std::string>& urls) = 0;
    /// A later start without URLs. The result says whether the platform should do anything
    /// further; here there is nothing further, so it is not read.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
    /// Once, before the program ends with status 0.
    virtual void applicationWillTerminate() = 0;
};

}  // namespace vexa
