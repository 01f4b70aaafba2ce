#pragma once

#include <string>

#include "OstrelLink/LinkFolder.h"

namespace ostrellink {

/// The exclusive advisory lock of an inbox, which everyone who rewrites the inbox takes: its lock
/// file (the inbox's name + ".lock", mode 0600, made when missing, never written to and never
/// removed) is opened relative to the inbox's folder without following a link, and locked,
/// waiting while another holder keeps it. Released when the object goes.
class InboxLock {
public:
    /// Throws LinkError (POSIX domain, errno) when the lock file cannot be opened or locked.
    InboxLock(const LinkFolder& folder, const std::string& lockName);
    ~InboxLock();
    InboxLock(const InboxLock&) = delete;
    InboxLock& operator=(const InboxLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace ostrellink
