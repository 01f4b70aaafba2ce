/*
 * Polls the open mount table with a zero timeout, retrying after signals.
 */
#include "Vexa/Platform/Linux/MountTableWatch.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

namespace vexa {

MountTableWatch::MountTableWatch(const std::string& path) : file_(FileDescriptor::open(path.c_str(), O_RDONLY)) {}

bool MountTableWatch::takeChange() {
    if (!file_.valid()) return false;
    pollfd p{file_.get(), POLLPRI, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    // poll() reports POLLERR and POLLHUP unasked, so a positive n alone proves no change.
    return n > 0 && (p.revents & POLLPRI) != 0;
}

}  // namespace vexa
