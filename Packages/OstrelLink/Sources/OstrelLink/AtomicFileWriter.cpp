#include "OstrelLink/AtomicFileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "OstrelLink/LinkLog.h"
#include "OstrelLink/RandomUUID.h"

namespace ostrellink {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view temporaryPrefix = ".ostrellink-";
constexpr std::string_view temporarySuffix = ".tmp";

bool isTemporaryName(std::string_view name) {
    if (name.size() != temporaryPrefix.size() + 36 + temporarySuffix.size()) return false;
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) return false;
    return isUUIDText(name.substr(temporaryPrefix.size(), 36));
}

void removeIgnoringErrors(int folder, const fs::path& path) { ::unlinkat(folder, path.c_str(), 0); }

// Writes every byte to a file this call creates, by `path` relative to `folder` (AT_FDCWD: the
// current folder); the file is removed again on any failure.
void writeNewFile(int folder, const fs::path& path, std::string_view bytes) {
    const int fd = ::openat(folder, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Nothing of ours exists when the create fails; an existing file of that name is another
    // writer's and stays.
    if (fd < 0) throw LinkError::posix(errno, "could not create " + path.string());

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            removeIgnoringErrors(folder, path);
            throw LinkError::posix(error, "could not write " + path.string());
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        removeIgnoringErrors(folder, path);
        throw LinkError::posix(error, "could not write " + path.string());
    }
}

std::string temporaryName() { return std::string(temporaryPrefix) + randomUUIDText() + std::string(temporarySuffix); }

// Writes the temporary file and renames it onto the destination, both relative to `folder`.
void replace(int folder, const fs::path& temporary, const fs::path& destination, std::string_view bytes,
             const fs::path& shownDestination) {
    writeNewFile(folder, temporary, bytes);
    if (::renameat(folder, temporary.c_str(), folder, destination.c_str()) != 0) {
        const int error = errno;
        removeIgnoringErrors(folder, temporary);
        throw LinkError::posix(error, "could not replace " + shownDestination.string());
    }
    // A successful rename leaves nothing at the temporary name: there is nothing to remove.
}

std::size_t removeAbandonedIn(int folderFD, const fs::path& folder, std::chrono::seconds minimumAge) {
    DIR* listing = ::fdopendir(folderFD);
    if (!listing) {
        ::close(folderFD);
        return 0;
    }

    const auto cutoff = std::chrono::system_clock::now() - minimumAge;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(folderFD, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        const auto modified =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (modified > cutoff) continue;
        if (::unlinkat(folderFD, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(listing);  // closes folderFD too

    if (removed > 0) {
        LinkLog::write(LinkLog::linkCategory, LinkLog::Level::info,
                       "Removed " + std::to_string(removed) + " abandoned temporary files in " + folder.string());
    }
    return removed;
}

}  // namespace

namespace AtomicFileWriter {

void writeBytes(std::string_view bytes, const fs::path& destination) {
    const fs::path folder = destination.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) throw LinkError::posix(error.value(), "could not create the folder " + folder.string());
    }

    replace(AT_FDCWD, folder / temporaryName(), destination, bytes, destination);
}

void writeBytes(std::string_view bytes, const LinkFolder& folder, const std::string& name) {
    replace(folder.descriptor(), temporaryName(), name, bytes, folder.path() / name);
}

void writeBytes(std::string_view bytes, const LinkPaths& tree, const fs::path& destination) {
    const std::string name = linkFileName(tree.root, destination);
    const auto folder = LinkFolder::open(tree.root, destination.parent_path(), true);
    // Made when missing, so only a failure above gives none.
    if (!folder) throw LinkError::posix(ENOENT, "could not create the folder of " + destination.string());
    writeBytes(bytes, *folder, name);
}

std::size_t removeAbandonedTemporaryFiles(const fs::path& folder, std::chrono::seconds minimumAge) {
    const int folderFD = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFD < 0) return 0;
    return removeAbandonedIn(folderFD, folder, minimumAge);
}

std::size_t removeAbandonedTemporaryFiles(const LinkFolder& folder, std::chrono::seconds minimumAge) {
    // A listing of its own: the folder's descriptor may be in use for other files meanwhile.
    const int folderFD = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFD < 0) return 0;
    return removeAbandonedIn(folderFD, folder.path(), minimumAge);
}

}  // namespace AtomicFileWriter

}  // namespace ostrellink
