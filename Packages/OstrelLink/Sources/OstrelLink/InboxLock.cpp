#include "OstrelLink/InboxLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "OstrelLink/LinkError.h"

namespace ostrellink {

InboxLock::InboxLock(const LinkFolder& folder, const std::string& lockName) {
    const auto shown = folder.path() / lockName;
    // Never through a link: a planted one must not make us create or lock a file elsewhere.
    fd_ = ::openat(folder.descriptor(), lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw LinkError::posix(errno, "could not open the lock file " + shown.string());
    int r;
    while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        const int error = errno;
        ::close(fd_);
        throw LinkError::posix(error, "could not lock " + shown.string());
    }
}

InboxLock::~InboxLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace ostrellink
