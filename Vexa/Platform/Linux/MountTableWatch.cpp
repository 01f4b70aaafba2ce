#include "Vexa/Platform/Linux/MountTableWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vexa {

MountTableWatch::MountTableWatch(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

MountTableWatch::~MountTableWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool MountTableWatch::takeChange() {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLPRI, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLPRI) != 0;
}

}  // namespace vexa
