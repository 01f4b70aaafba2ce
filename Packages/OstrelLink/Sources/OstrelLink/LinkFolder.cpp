#include "OstrelLink/LinkFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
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

std::optional<std::string> userName(uid_t user) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (!found || !found->pw_name) return std::nullopt;
    return std::string(found->pw_name);
}

// The verdicts on group-writable folders' groups, kept while the account files stay as they were:
// reading every account for every folder opened would cost more than the rest of a pass.
class GroupVerdicts {
public:
    bool isPrivateToUser(gid_t group) {
        const uid_t user = ::geteuid();
        const Stamp stamp{user, modified("/etc/passwd"), modified("/etc/group")};
        std::lock_guard lock(mutex_);
        if (const auto it = verdicts_.find(group); it != verdicts_.end() && it->second.first == stamp) {
            return it->second.second;
        }
        const auto accounts = lookUpGroup(group);
        const auto name = userName(user);
        const bool verdict = accounts && name && isPrivateGroup(*accounts, user, *name);
        verdicts_[group] = {stamp, verdict};
        return verdict;
    }

private:
    struct Stamp {
        uid_t user;
        std::pair<long long, long long> passwd;
        std::pair<long long, long long> group;
        bool operator==(const Stamp&) const = default;
    };
    static std::pair<long long, long long> modified(const char* path) {
        struct stat info {};
        if (::stat(path, &info) != 0) return {-1, -1};
        return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    }

    std::mutex mutex_;
    std::map<gid_t, std::pair<Stamp, bool>> verdicts_;
};

GroupVerdicts& groupVerdicts() {
    static GroupVerdicts instance;
    return instance;
}

// Whether the folder carries an access ACL beyond its mode bits. Its group bits are then the ACL's
// mask, which lets the users and groups named in the ACL write when they allow writing.
bool hasExtendedACL(int fd) { return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0 || errno == ERANGE; }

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
    } else if ((info.st_mode & S_IWOTH) != 0 ||
               ((info.st_mode & S_IWGRP) != 0 &&
                (hasExtendedACL(fd) || !groupVerdicts().isPrivateToUser(info.st_gid)))) {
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
    int fd = openStep(AT_FDCWD, path.c_str(), path, false, true);
    if (fd < 0 && create) {
        // The folders above the root are the user's own setting: made when missing, not checked.
        if (path.has_parent_path() && path.parent_path() != path) makeMissingFolders(path.parent_path());
        fd = openStep(AT_FDCWD, path.c_str(), path, true, true);
    }
    if (fd < 0) return std::nullopt;
    return LinkFolder(fd, path);
}

std::optional<LinkFolder> LinkFolder::open(const fs::path& root, const fs::path& folder, bool create) {
    const auto names = namesBelow(root, folder);
    auto current = openRoot(root, create);
    if (!current) return std::nullopt;
    for (const auto& name : names) {
        current = current->child(name, create);
        if (!current) return std::nullopt;
    }
    return current;
}

std::optional<LinkFolder> LinkFolder::child(const std::string& name, bool create) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        throw LinkError::posix(EINVAL, (path_ / name).string() + " does not lie below the link root");
    }
    const fs::path path = path_ / name;
    const int fd = openStep(fd_, name.c_str(), path, create, false);
    if (fd < 0) return std::nullopt;
    return LinkFolder(fd, path);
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

void makeMissingFolders(const fs::path& folder) {
    if (folder.empty()) return;
    if (::mkdir(folder.c_str(), 0700) == 0) return;
    int error = errno;
    if (error == EEXIST) return;
    if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
        makeMissingFolders(folder.parent_path());
        if (::mkdir(folder.c_str(), 0700) == 0) return;
        error = errno;
        if (error == EEXIST) return;
    }
    throw LinkError::posix(error, "could not create the folder " + folder.string());
}

bool isPrivateGroup(const GroupAccounts& group, uid_t user, std::string_view userName) {
    const auto& holders = group.primaryHolders;
    const auto& members = group.members;
    if (std::any_of(holders.begin(), holders.end(), [&](uid_t holder) { return holder != user; })) return false;
    if (std::any_of(members.begin(), members.end(), [&](const std::string& m) { return m != userName; })) return false;
    return !holders.empty() || !members.empty();
}

std::optional<GroupAccounts> lookUpGroup(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24)) {
        buffer.resize(buffer.size() * 2);
    }
    if (!found) return std::nullopt;
    GroupAccounts accounts;
    for (char** member = found->gr_mem; member && *member; ++member) accounts.members.emplace_back(*member);

    // The enumeration keeps its place in the C library: one at a time.
    static std::mutex enumeration;
    std::lock_guard lock(enumeration);
    ::setpwent();
    std::vector<char> text(16384);
    passwd account{};
    passwd* next = nullptr;
    for (;;) {
        const int result = ::getpwent_r(&account, text.data(), text.size(), &next);
        if (result == ERANGE && text.size() < (1u << 20)) {
            text.resize(text.size() * 2);
            continue;
        }
        if (result != 0 || !next) break;
        if (next->pw_gid == gid) accounts.primaryHolders.push_back(next->pw_uid);
    }
    ::endpwent();
    return accounts;
}

std::string linkFileName(const fs::path& root, const fs::path& file) {
    const auto names = namesBelow(root, file);
    if (names.empty()) throw LinkError::posix(EINVAL, file.string() + " names the link root, not a file below it");
    return names.back();
}

}  // namespace ostrellink
