#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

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
