#include "OstrelLink/LinkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "OstrelLink/LinkError.h"

namespace ostrellink::LinkFile {

namespace {

// Throws unless the status is that of a regular file within the size limit.
void requireDocument(const struct stat& info, const std::filesystem::path& path) {
    if (S_ISLNK(info.st_mode)) throw LinkError::posix(ELOOP, path.string() + " is a symbolic link");
    if (S_ISDIR(info.st_mode)) throw LinkError::posix(EISDIR, path.string() + " is a folder");
    if (!S_ISREG(info.st_mode)) throw LinkError::posix(EINVAL, path.string() + " is not a regular file");
    if (static_cast<std::size_t>(info.st_size) > maximumDocumentSize) {
        throw LinkError::posix(EFBIG, path.string() + " is larger than a link document can be");
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path) {
    // Looked at before opening: opening a device can have effects of its own.
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw LinkError::posix(errno, "could not read " + path.string());
    }
    requireDocument(before, path);

    // O_NONBLOCK and O_NOFOLLOW: whatever replaced the file since, a FIFO or a link, cannot make
    // the open wait or lead elsewhere; the second check below refuses it.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw LinkError::posix(errno, "could not read " + path.string());
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) throw LinkError::posix(errno, "could not read " + path.string());
    requireDocument(opened, path);

    std::string bytes(static_cast<std::size_t>(opened.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        // A file that grew since fstat is read on, up to one byte past the limit.
        if (filled == bytes.size()) {
            if (bytes.size() > maximumDocumentSize) {
                throw LinkError::posix(EFBIG, path.string() + " is larger than a link document can be");
            }
            bytes.resize(std::min(maximumDocumentSize + 1, bytes.size() + 4096));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw LinkError::posix(errno, "could not read " + path.string());
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace ostrellink::LinkFile
