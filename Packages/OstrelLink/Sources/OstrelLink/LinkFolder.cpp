#include "OstrelLink/LinkFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkLog.h"

namespace ostrellink {

namespace fs = std::filesystem;

namespace {

// The refusals already logged, by folder: a link that retries every second must not fill the log.
class RefusalRegister {
public:
    // Whether this refusal is news: the folder was not refused before, or for another reason.
    bool note(const std::string& folder, const std::string& why) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = refused_.try_emplace(folder, why);
        if (inserted) return true;
        if (it->second == why) return false;
        it->second = why;
        return true;
    }
    void clear(const std::string& folder) {
        std::lock_guard lock(mutex_);
        if (!refused_.empty()) refused_.erase(folder);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> refused_;
};

RefusalRegister& refusals() {
    static RefusalRegister instance;
    return instance;
}

[[noreturn]] void refuse(const fs::path& folder, int code, const std::string& why, bool root) {
    const std::string text = (root ? "Link root " : "Link folder ") + folder.string() + " refused: " + why +
                             "; nothing of the link is read or written there";
    if (refusals().note(folder.string(), why)) LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error, text);
    throw LinkError(LinkError::unsafeFolderDomain, code, text);
}

// Why what stands at `name` in the folder cannot be a link folder (it was not opened as one).
void refuseNonFolder(int parent, const char* name, const fs::path& path, bool root) {
    struct stat info {};
    const int found = root ? ::lstat(path.c_str(), &info) : ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW);
    if (found != 0) return;
    if (S_ISLNK(info.st_mode)) refuse(path, ELOOP, "it is a symbolic link", root);
    if (S_ISFIFO(info.st_mode)) refuse(path, ENOTDIR, "it is a FIFO", root);
    if (!S_ISDIR(info.st_mode)) refuse(path, ENOTDIR, "it is not a folder", root);
}

// Refuses, closing it, a folder that another user owns or may write to.
void checkOpened(int fd, const fs::path& path, bool root) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw LinkError::posix(error, "could not examine " + path.string());
    }
    const char* why = nullptr;
    int code = 0;
    if (info.st_uid != ::geteuid()) {
        why = "it belongs to another user";
        code = EPERM;
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "it is writable by other users";
        code = EACCES;
    }
    if (why) {
        ::close(fd);
        refuse(path, code, why, root);
    }
    refusals().clear(path.string());
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens one folder by name in `parent` (or the root by its path when `parent` is AT_FDCWD), making
// it when missing and asked to. -1 when it is missing and not to be made.
int openStep(int parent, const char* name, const fs::path& path, bool create, bool root) {
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(parent, name, folderFlags);
        if (fd >= 0) {
            checkOpened(fd, path, root);
            return fd;
        }
        const int error = errno;
        if (error == ENOENT && create && attempt == 0) {
            // Private to the user whatever the umask: a folder made group-writable would be refused.
            if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
                throw LinkError::posix(errno, "could not create the folder " + path.string());
            }
            continue;
        }
        if (error == ENOENT) return -1;
        if (error == ELOOP || error == ENOTDIR) refuseNonFolder(parent, name, path, root);
        throw LinkError::posix(error, "could not open the folder " + path.string());
    }
}

fs::path normalized(const fs::path& path) {
    fs::path p = path.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

// The names from `root` to `path`; EINVAL unless `path` lies at or below `root`.
std::vector<std::string> namesBelow(const fs::path& root, const fs::path& path) {
    const fs::path relative = normalized(path).lexically_relative(normalized(root));
    if (relative.empty()) throw LinkError::posix(EINVAL, path.string() + " does not lie below the link root");
    std::vector<std::string> names;
    for (const auto& component : relative) {
        const std::string name = component.string();
        if (name == ".") continue;
        if (name.empty() || name == ".." || name.find('/') != std::string::npos) {
            throw LinkError::posix(EINVAL, path.string() + " does not lie below the link root");
        }
        names.push_back(name);
    }
    return names;
}

}  // namespace

std::optional<LinkFolder> LinkFolder::openRoot(const fs::path& root, bool create) {
    const fs::path path = normalized(root);
    if (create && path.has_parent_path()) {
        // The folders above the root are the user's own setting: made when missing, not checked.
        fs::path partial;
        for (const auto& component : path.parent_path()) {
            partial /= component;
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
                throw LinkError::posix(errno, "could not create the folder " + partial.string());
            }
        }
    }
    const int fd = openStep(AT_FDCWD, path.c_str(), path, create, true);
    if (fd < 0) return std::nullopt;
    return LinkFolder(fd, path);
}

std::optional<LinkFolder> LinkFolder::open(const fs::path& root, const fs::path& folder, bool create) {
    const auto names = namesBelow(root, folder);
    auto current = openRoot(root, create);
    if (!current) return std::nullopt;
    for (const auto& name : names) {
        const fs::path path = current->path() / name;
        const int fd = openStep(current->descriptor(), name.c_str(), path, create, false);
        if (fd < 0) return std::nullopt;
        current = LinkFolder(fd, path);
    }
    return current;
}

LinkFolder::LinkFolder(LinkFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LinkFolder& LinkFolder::operator=(LinkFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

LinkFolder::~LinkFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::string linkFileName(const fs::path& root, const fs::path& file) {
    const auto names = namesBelow(root, file);
    if (names.empty()) throw LinkError::posix(EINVAL, file.string() + " names the link root, not a file below it");
    return names.back();
}

}  // namespace ostrellink
