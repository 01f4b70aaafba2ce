#include "Vexa/Platform/Linux/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vexa {

FileDescriptor FileDescriptor::openAt(int folder, const char* path, int flags) {
    int fd;
    do {
        fd = ::openat(folder, path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

FileDescriptor FileDescriptor::open(const char* path, int flags) { return openAt(AT_FDCWD, path, flags); }

void FileDescriptor::reset(int fd) {
    // The descriptor is gone after close(2) whatever it returns, EINTR included, so it is not retried.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace vexa
