#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "LinkErrorMatch.h"
#include "LogCapture.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkFolder.h"
#include "TempFolder.h"

using namespace ostrellink;
using namespace ostrellink::testing;
namespace fs = std::filesystem;

namespace {

// An owner that is not this process's user (the tests may run as root, which owns everything).
constexpr uid_t foreignUser = 4242;

struct Obstacle {
    const char* name;
    // Puts it at `place`; `victim` is a sound folder elsewhere that nothing may touch.
    std::function<void(const fs::path& place, const fs::path& victim)> plant;
    std::int64_t code;
    const char* why;
};

const std::vector<Obstacle>& obstacles() {
    static const std::vector<Obstacle> list = {
        {"a symbolic link to a folder",
         [](const fs::path& place, const fs::path& victim) { fs::create_symlink(victim, place); }, ELOOP,
         "it is a symbolic link"},
        {"a FIFO", [](const fs::path& place, const fs::path&) { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); }, ENOTDIR,
         "it is a FIFO"},
        {"a folder of another user",
         [](const fs::path& place, const fs::path&) {
             fs::create_directory(place);
             ::chmod(place.c_str(), 0700);
             ASSERT_EQ(::chown(place.c_str(), foreignUser, foreignUser), 0);
         },
         EPERM, "it belongs to another user"},
        {"a folder everyone may write to",
         [](const fs::path& place, const fs::path&) {
             fs::create_directory(place);
             ASSERT_EQ(::chmod(place.c_str(), 0777), 0);
         },
         EACCES, "it is writable by other users"},
    };
    return list;
}

// Every file below the folder, with its content: what "untouched" compares.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files[entry.path().lexically_relative(folder).string()] =
            entry.is_regular_file() ? contents(entry.path()) : std::string("<folder>");
    }
    return files;
}

}  // namespace

// Every folder from the root to a document, and the root itself: what stands there is refused
// unless it is a folder of this user that only this user may write, with one log line however
// often it is tried, and nothing is written through it.
TEST(LinkFolder, RefusesWhatIsNotASoundFolderAnywhereOnTheWayAndLogsItOnce) {
    const std::vector<std::string> places = {"", "OstrelLink", "OstrelLink/v1", "OstrelLink/v1/inbox"};
    for (const auto& place : places) {
        for (const auto& obstacle : obstacles()) {
            // Only root can give a folder away.
            if (obstacle.code == EPERM && ::geteuid() != 0) continue;
            SCOPED_TRACE(std::string(obstacle.name) + " at \"" + place + "\"");
            TempFolder temp;
            const fs::path victim = temp.path() / "victim";
            fs::create_directory(victim);
            put(victim / "kept.txt", "kept");
            const LinkPaths tree{temp.path() / "root"};
            const fs::path at = place.empty() ? tree.root : tree.root / place;
            fs::create_directories(at.parent_path());
            obstacle.plant(at, victim);
            const auto before = snapshot(victim);

            LogCapture log;
            const fs::path document = tree.inbox(AppID::vexa);
            for (int attempt = 0; attempt < 3; ++attempt) {
                const auto error = thrownBy([&] { AtomicFileWriter::writeBytes("{}", tree, document); });
                EXPECT_EQ(error.domain(), LinkError::unsafeFolderDomain);
                EXPECT_EQ(error.code(), obstacle.code);
                const auto read = thrownBy([&] { LinkFile::read(tree, document); });
                EXPECT_EQ(read.domain(), LinkError::unsafeFolderDomain);
            }
            const std::string expected = std::string(place.empty() ? "Link root " : "Link folder ") + at.string() +
                                         " refused: " + obstacle.why + "; nothing of the link is read or written there";
            EXPECT_EQ(log.messages(LinkLog::linkCategory), std::vector<std::string>{expected});
            EXPECT_EQ(snapshot(victim), before);

            // Once the obstacle is gone the tree works, and a later refusal is news again.
            fs::remove(at);
            AtomicFileWriter::writeBytes("{}", tree, document);
            EXPECT_EQ(LinkFile::read(tree, document), "{}");
            fs::remove_all(at);
            obstacle.plant(at, victim);
            EXPECT_EQ(thrownBy([&] { LinkFile::read(tree, document); }).code(), obstacle.code);
            EXPECT_EQ(log.messages(LinkLog::linkCategory), (std::vector<std::string>{expected, expected}));
            EXPECT_EQ(snapshot(victim), before);
        }
    }
}

TEST(LinkFolder, MakesMissingFoldersPrivateWhateverTheUmask) {
    TempFolder temp;
    const LinkPaths tree{temp.path() / "a" / "root"};
    const mode_t saved = ::umask(0);
    AtomicFileWriter::writeBytes("{}", tree, tree.vexaItems());
    ::umask(saved);
    for (const fs::path& folder : {tree.root.parent_path(), tree.root, tree.root / "OstrelLink", tree.versionRoot(),
                                   tree.vexaItems().parent_path()}) {
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // Reading makes nothing: a missing folder is a missing document.
    EXPECT_EQ(LinkFile::read(tree, tree.ack(AppID::vexa)), std::nullopt);
    EXPECT_FALSE(fs::exists(tree.acks()));
    EXPECT_FALSE(LinkFolder::open(temp.path() / "nowhere", temp.path() / "nowhere" / "x", false).has_value());
    EXPECT_FALSE(fs::exists(temp.path() / "nowhere"));
}

TEST(LinkFolder, APathOutsideTheRootIsNoLinkDocument) {
    TempFolder temp;
    const LinkPaths tree{temp.path() / "root"};
    for (const fs::path& outside : {temp.path() / "elsewhere.json", tree.root / ".." / "x.json", tree.root}) {
        SCOPED_TRACE(outside.string());
        EXPECT_EQ(thrownBy([&] { AtomicFileWriter::writeBytes("{}", tree, outside); }).code(), EINVAL);
    }
    EXPECT_EQ(names(temp.path()), std::vector<std::string>{});
}

namespace {

// A group that the account database says holds another account than this user, or none.
std::optional<gid_t> groupOfAnotherAccount() {
    ::setpwent();
    std::optional<gid_t> found;
    while (const passwd* account = ::getpwent()) {
        if (account->pw_uid == ::geteuid() || account->pw_gid == ::getegid()) continue;
        found = account->pw_gid;
        break;
    }
    ::endpwent();
    return found;
}

// Gives another account write access through an access ACL, as `setfacl -m u:OTHER:rwx` would;
// false where the file system keeps no ACLs.
bool allowAnotherUserToWrite(const fs::path& folder) {
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    struct {
        std::uint32_t version = 2;
        Entry entries[5];
    } acl{2,
          {{0x01, 7, ~0u},
           {0x02, 7, static_cast<std::uint32_t>(foreignUser)},
           {0x04, 7, ~0u},
           {0x10, 7, ~0u},
           {0x20, 5, ~0u}}};
    return ::setxattr(folder.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
}

}  // namespace

// What a folder's mode, group and owner make of it, at the root and at a folder below it. The
// user's private group is the one a user gets under Debian's default umask 002; the database's
// own answer decides whether this machine's group is one.
TEST(LinkFolder, AcceptsGroupWritabilityOnlyThroughAGroupThatHoldsTheUserAlone) {
    const gid_t own = ::getegid();
    const auto accounts = lookUpGroup(own);
    const passwd* me = ::getpwuid(::geteuid());
    const bool ownIsPrivate = accounts && me && isPrivateGroup(*accounts, ::geteuid(), me->pw_name);
    const auto other = groupOfAnotherAccount();

    struct Case {
        const char* name;
        mode_t mode;
        std::optional<gid_t> group;  // none: the case cannot be made here
        bool link = false;
        bool foreignOwner = false;
        std::int64_t refusal = 0;  // 0: accepted
        bool aclForAnotherUser = false;
    };
    const Case cases[] = {
        {"0700", 0700, own},
        {"0770, the user's private group", 0770, ownIsPrivate ? std::optional(own) : std::nullopt},
        {"0775, the user's private group", 0775, ownIsPrivate ? std::optional(own) : std::nullopt},
        {"0775, another account's group", 0775, other, false, false, EACCES},
        {"0777", 0777, own, false, false, EACCES},
        {"0757", 0757, own, false, false, EACCES},
        {"0707", 0707, own, false, false, EACCES},
        {"a link to a 0700 folder", 0700, own, true, false, ELOOP},
        {"another owner's 0700", 0700, ::geteuid() == 0 ? std::optional(own) : std::nullopt, false, true, EPERM},
        {"0770, the user's private group, with an ACL that lets another account write", 0770,
         ownIsPrivate ? std::optional(own) : std::nullopt, false, false, EACCES, true},
    };
    for (const std::string place : {"", "OstrelLink/v1/inbox"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at \"" + place + "\"");
            if (!c.group) {
                std::cout << "not made on this machine: " << c.name << "\n";
                continue;
            }
            TempFolder temp;
            const LinkPaths tree{temp.path() / "root"};
            const fs::path at = place.empty() ? tree.root : tree.root / place;
            const fs::path folder = c.link ? temp.path() / "target" : at;
            fs::create_directories(at.parent_path());
            fs::create_directory(folder);
            if (c.link) fs::create_directory_symlink(folder, at);
            ASSERT_EQ(::chown(folder.c_str(), c.foreignOwner ? foreignUser : ::geteuid(), *c.group), 0);
            ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
            if (c.aclForAnotherUser && !allowAnotherUserToWrite(folder)) {
                std::cout << "not made on this file system (no ACLs): " << c.name << "\n";
                continue;
            }
            LogCapture log;

            const fs::path document = tree.inbox(AppID::vexa);
            if (c.refusal == 0) {
                AtomicFileWriter::writeBytes("{}", tree, document);
                EXPECT_EQ(LinkFile::read(tree, document), "{}");
                EXPECT_EQ(log.messages(LinkLog::linkCategory), std::vector<std::string>{});
            } else {
                const auto error = thrownBy([&] { AtomicFileWriter::writeBytes("{}", tree, document); });
                EXPECT_EQ(error.domain(), LinkError::unsafeFolderDomain);
                EXPECT_EQ(error.code(), c.refusal);
                EXPECT_EQ(names(folder), std::vector<std::string>{});
            }
        }
    }
}

// Who holds the group, as the account database could say it.
TEST(LinkFolder, AGroupIsPrivateWhenItHoldsTheUserAndNobodyElse) {
    const uid_t user = 1000;
    const struct {
        const char* name;
        GroupAccounts group;
        bool isPrivate;
    } cases[] = {
        {"the user's primary group", {{user}, {}}, true},
        {"listing the user alone", {{}, {"ada"}}, true},
        {"both", {{user}, {"ada"}}, true},
        {"also another account's primary group", {{user, 1001}, {}}, false},
        {"listing another user", {{user}, {"ada", "bob"}}, false},
        {"another account's group listing the user", {{1001}, {"ada"}}, false},
        {"holding nobody", {{}, {}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPrivateGroup(c.group, user, "ada"), c.isPrivate) << c.name;
}
