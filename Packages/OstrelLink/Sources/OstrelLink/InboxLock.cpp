/*
 * Holds an exclusive flock on a lock file for the object's lifetime. The blocking constructor and
 * tryLock both open the file through openLockFile and differ only in how they wait. The descriptor
 * is the only state, and -1 marks an object that owns nothing.
 */
#include "OstrelLink/InboxLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "OstrelLink/LinkError.h"

namespace ostrellink {

int InboxLock::openLockFile(const LinkFolder& folder, const std::string& lockName) {
    // Never through a link: a planted one must not make us create or lock a file elsewhere.
    const int fd = ::openat(folder.descriptor(), lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw LinkError::posix(errno, "could not open the lock file " + (folder.path() / lockName).string());
    return fd;
}

InboxLock::InboxLock(const LinkFolder& folder, const std::string& lockName) : fd_(openLockFile(folder, lockName)) {
    int r;
    while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        // Saved because close may overwrite errno. The destructor does not run when this
        // constructor throws, hence the explicit close.
        const int error = errno;
        ::close(fd_);
        throw LinkError::posix(error, "could not lock " + (folder.path() / lockName).string());
    }
}

std::optional<InboxLock> InboxLock::tryLock(const LinkFolder& folder, const std::string& lockName, int attempts,
                                            std::chrono::milliseconds pause) {
    // Wrapped before it is locked, so that giving up or throwing closes the descriptor.
    InboxLock lock(openLockFile(folder, lockName));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Three attempts pause at most twice; zero attempts give none without trying.
        if (attempt > 0) std::this_thread::sleep_for(pause);
        if (::flock(lock.fd_, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            throw LinkError::posix(errno, "could not lock " + (folder.path() / lockName).string());
        }
    }
    return std::nullopt;
}

// Without the -1, the moved-from object's destructor would release the new owner's lock.
InboxLock::InboxLock(InboxLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InboxLock::~InboxLock() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace ostrellink
