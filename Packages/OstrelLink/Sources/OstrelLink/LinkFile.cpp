#include "OstrelLink/LinkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "OstrelLink/FileDescriptor.h"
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

FileStamp stampOf(const struct stat& info) {
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Reads the file `name` relative to `folder` (AT_FDCWD: the current folder); `shown` names it in
// messages.
std::optional<std::string> readAt(int folder, const std::string& name, const std::filesystem::path& shown,
                                  FileStamp* stamp = nullptr) {
    // Looked at before opening: opening a device can have effects of its own.
    struct stat before {};
    if (::fstatat(folder, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw LinkError::posix(errno, "could not read " + shown.string());
    }
    if (stamp) *stamp = stampOf(before);
    requireDocument(before, shown);

    // O_NONBLOCK and O_NOFOLLOW: whatever replaced the file since, a FIFO or a link, cannot make
    // the open wait or lead elsewhere; the second check below refuses it.
    const FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw LinkError::posix(errno, "could not read " + shown.string());
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) throw LinkError::posix(errno, "could not read " + shown.string());
    if (stamp) *stamp = stampOf(opened);
    requireDocument(opened, shown);

    std::string bytes(static_cast<std::size_t>(opened.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        // A file that grew since fstat is read on, up to one byte past the limit.
        if (filled == bytes.size()) {
            if (bytes.size() > maximumDocumentSize) {
                throw LinkError::posix(EFBIG, shown.string() + " is larger than a link document can be");
            }
            bytes.resize(std::min(maximumDocumentSize + 1, bytes.size() + 4096));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw LinkError::posix(errno, "could not read " + shown.string());
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path) { return readAt(AT_FDCWD, path.string(), path); }

std::optional<std::string> read(const LinkFolder& folder, const std::string& name) {
    return readAt(folder.descriptor(), name, folder.path() / name);
}

std::optional<FileStamp> stamp(const LinkFolder& folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder.descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return stampOf(info);
}

std::optional<std::string> read(const LinkFolder& folder, const std::string& name, FileStamp& stamp) {
    return readAt(folder.descriptor(), name, folder.path() / name, &stamp);
}

std::optional<std::string> read(const LinkPaths& tree, const std::filesystem::path& file) {
    const std::string name = linkFileName(tree.root, file);
    const auto folder = LinkFolder::open(tree.root, file.parent_path(), false);
    if (!folder) return std::nullopt;
    return read(*folder, name);
}

}  // namespace ostrellink::LinkFile
