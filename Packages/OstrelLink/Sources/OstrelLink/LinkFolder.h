#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrellink {

/// A folder of the link tree, held open for the object's life, so that the files of one read or
/// write are all reached through the very folder that was checked.
///
/// The tree is shared with other programs, so what stands where a link folder should be is
/// checked before anything is read or written there: it must be a folder (never reached through a
/// symbolic link), belong to this user and be writable by nobody else. Group-writable is fine when
/// the group holds nobody but the user (isPrivateGroup): that is what a sibling gets that makes
/// its folders under umask 002 with a group of its user's own. Anything else is refused
/// with LinkError (OstrelLink.unsafeFolder) and one log line, which is written again only after
/// the folder was found sound in between or is refused for another reason.
class LinkFolder {
public:
    /// The link root. A missing root and missing folders on the way to it are made, private to the
    /// user, when `create`; without it a missing root gives none. Links above the root are the
    /// user's own setting and are followed; the root itself is checked as above.
    static std::optional<LinkFolder> openRoot(const std::filesystem::path& root, bool create);

    /// The folder `folder`, a path below `root` (as the members of LinkPaths give them): the root
    /// as above, then one name at a time from it without following links, each folder checked.
    /// Missing folders are made private to the user (mode 0700) when `create`; without it a
    /// missing one gives none. Throws LinkError: OstrelLink.unsafeFolder for a refused folder,
    /// POSIX EINVAL for a path that does not lie below the root, POSIX errno for other failures.
    static std::optional<LinkFolder> open(const std::filesystem::path& root, const std::filesystem::path& folder,
                                          bool create);

    /// The folder `name` within this one, checked as above, made (0700) when missing and
    /// `create`; none when missing otherwise. Throws as open.
    std::optional<LinkFolder> child(const std::string& name, bool create) const;

    LinkFolder(LinkFolder&& other) noexcept;
    LinkFolder& operator=(LinkFolder&& other) noexcept;
    LinkFolder(const LinkFolder&) = delete;
    LinkFolder& operator=(const LinkFolder&) = delete;
    ~LinkFolder();

    int descriptor() const noexcept { return fd_; }
    /// Where the folder was reached, for messages.
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    LinkFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

/// Makes the folder and any missing folders above it, private to the user (0700). Only missing
/// folders are asked for: an existing path costs one mkdir call that finds it. Throws LinkError
/// (POSIX domain) when one cannot be made, or when something that is no folder stands in the way.
void makeMissingFolders(const std::filesystem::path& folder);

/// Who holds a group, as the account database says.
struct GroupAccounts {
    /// The accounts whose primary group it is.
    std::vector<uid_t> primaryHolders;
    /// The group's own member list.
    std::vector<std::string> members;
};

/// Whether the group holds the user `user` (named `userName`) and nobody else: no other account
/// has it as its primary group, its member list names at most the user, and the user holds it
/// one way or the other (a group that holds nobody is one that setgid programs use).
bool isPrivateGroup(const GroupAccounts& group, uid_t user, std::string_view userName);

/// The account database's answer for the group; none when it has no such group. Reads every
/// account, so the folder checks keep its verdict until the database files change.
std::optional<GroupAccounts> lookUpGroup(gid_t group);

/// The name of a file of the tree within its folder, checked for use with the folder's
/// descriptor: `file` must lie below `root`, and its name may not be empty, "." or "..". Throws
/// LinkError (POSIX, EINVAL) otherwise.
std::string linkFileName(const std::filesystem::path& root, const std::filesystem::path& file);

}  // namespace ostrellink
