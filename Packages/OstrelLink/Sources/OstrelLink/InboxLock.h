#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "OstrelLink/LinkFolder.h"

namespace ostrellink {

/// The exclusive advisory lock of an inbox, which everyone who rewrites the inbox takes: its lock
/// file (the inbox's name + ".lock", mode 0600, made when missing, never written to and never
/// removed) is opened relative to the inbox's folder without following a link, and locked.
/// Released when the object goes.
class InboxLock {
public:
    /// Waits while another holder keeps the lock, as senders do. Throws LinkError (POSIX domain,
    /// errno) when the lock file cannot be opened or locked.
    InboxLock(const LinkFolder& folder, const std::string& lockName);

    /// Never waits on the holder: tries `attempts` times without blocking, `pause` apart, and gives
    /// none when another holder kept the lock throughout. Throws as the constructor.
    static std::optional<InboxLock> tryLock(const LinkFolder& folder, const std::string& lockName, int attempts,
                                            std::chrono::milliseconds pause);

    InboxLock(InboxLock&& other) noexcept;
    InboxLock& operator=(InboxLock&&) = delete;
    ~InboxLock();
    InboxLock(const InboxLock&) = delete;
    InboxLock& operator=(const InboxLock&) = delete;

private:
    explicit InboxLock(int fd) : fd_(fd) {}
    static int openLockFile(const LinkFolder& folder, const std::string& lockName);

    int fd_ = -1;
};

}  // namespace ostrellink
