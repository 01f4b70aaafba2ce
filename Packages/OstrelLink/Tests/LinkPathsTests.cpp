/*
 * Pins down where the link's documents live and how the root folders are found. The first tests
 * compose paths from a made-up root and need nothing on disk, while the container tests pass an
 * environment map to the lookup and inspect what it made below a temporary folder. Identifiers and
 * group names are the risky input: one that could lead out of its folder has to be refused before
 * it becomes a path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "LinkErrorMatch.h"
#include "LogCapture.h"
#include "OstrelLink/LinkPaths.h"
#include "OstrelLink/LinkRoot.h"
#include "TempFolder.h"

using namespace ostrellink;
using namespace ostrellink::testing;
namespace fs = std::filesystem;

TEST(LinkPaths, EveryDocumentLivesBelowTheVersionRoot) {
    const LinkPaths paths{"/shared"};
    const struct {
        fs::path actual;
        const char* expected;
    } cases[] = {
        {paths.versionRoot(), "/shared/OstrelLink/v1"},
        {paths.apps(), "/shared/OstrelLink/v1/apps"},
        {paths.acks(), "/shared/OstrelLink/v1/acks"},
        {paths.subscriptions(), "/shared/OstrelLink/v1/subscriptions"},
        {paths.vexaItems(), "/shared/OstrelLink/v1/vexa/items.json"},
        {paths.vexaLive(), "/shared/OstrelLink/v1/vexa/live.json"},
        {paths.priselMode(), "/shared/OstrelLink/v1/prisel/mode.json"},
        {paths.ferrowProfile(), "/shared/OstrelLink/v1/ferrow/profile.json"},
        {paths.presence(AppID::vexa), "/shared/OstrelLink/v1/apps/vexa.json"},
        {paths.inbox(AppID::vexa), "/shared/OstrelLink/v1/inbox/vexa.json"},
        {paths.inboxLock(AppID::vexa), "/shared/OstrelLink/v1/inbox/vexa.json.lock"},
        {paths.ack(AppID::ferrow), "/shared/OstrelLink/v1/acks/ferrow.json"},
        {paths.subscription(AppID{"Some App"}), "/shared/OstrelLink/v1/subscriptions/Some App.json"},
        {paths.inbox(AppID{""}), "/shared/OstrelLink/v1/inbox/.json"},
        {paths.inbox(AppID{".."}), "/shared/OstrelLink/v1/inbox/...json"},
    };
    // The suffix is appended to the raw identifier, so an empty one gives ".json" and ".." gives
    // "...json". Both are ordinary file names inside the folder, which is why neither is refused.
    for (const auto& c : cases) EXPECT_EQ(c.actual, fs::path(c.expected));
    EXPECT_EQ(LinkPaths{"/shared"}, paths);
    EXPECT_NE(LinkPaths{"/other"}, paths);
}

TEST(LinkPaths, AnIdentifierThatCouldLeaveItsFolderNeverBecomesAPath) {
    const LinkPaths paths{"/shared"};
    // The explicit length of 10 keeps the zero byte and what follows it. Without it the string
    // would end at "vexa", a valid identifier, and the case would test nothing.
    for (const std::string& id :
         {std::string("../../../etc/passwd"), std::string("a/b"), std::string("/"), std::string("vexa\0.lock", 10)}) {
        // Goes through the functions that take an identifier by member pointer, so a new one of
        // that kind should be added to this list.
        for (const auto& locate : {&LinkPaths::presence, &LinkPaths::inbox, &LinkPaths::inboxLock, &LinkPaths::ack,
                                   &LinkPaths::subscription}) {
            const auto error = thrownBy([&] { (paths.*locate)(AppID{id}); });
            EXPECT_EQ(error.domain(), LinkError::posixDomain);
            EXPECT_EQ(error.code(), EINVAL);
        }
    }
}

TEST(LinkRootKind, RawValuesAreExact) {
    EXPECT_EQ(fromRaw("appGroup"), LinkRoot::Kind::appGroup);
    EXPECT_EQ(fromRaw("fallback"), LinkRoot::Kind::fallback);
    EXPECT_EQ(fromRaw("override"), LinkRoot::Kind::override);
    // Matching is exact: other case, an added space or an empty string gives no kind instead of a
    // default.
    for (const char* other : {"AppGroup", "FALLBACK", "Override", "", "app group"})
        EXPECT_EQ(fromRaw(other), std::nullopt);
    for (const auto kind : {LinkRoot::Kind::appGroup, LinkRoot::Kind::fallback, LinkRoot::Kind::override}) {
        EXPECT_EQ(fromRaw(toRaw(kind)), kind);
    }
}

TEST(LinkPaths, FallbackRootIsInTheHomeFolder) {
    const fs::path root = LinkPaths::fallbackRoot();
    EXPECT_TRUE(root.is_absolute());
    EXPECT_EQ(root.filename(), "Link");
    // Going up twice from "Link" skips the folder in between, whose name is not checked here.
    EXPECT_EQ(root.parent_path().parent_path().filename(), "Application Support");
}

TEST(LinkPathsContainer, IsMadePrivateInTheDataFolder) {
    TempFolder temp;
    const fs::path data = temp.path() / "data" / "share";
    const std::string group = "K7W2Q9D4XT.vaz.uvarudorerur.suite";

    // Neither "data" nor "share" exists yet, so the lookup has to make the parents as well. HOME
    // points elsewhere to show that XDG_DATA_HOME takes precedence.
    const auto container = LinkPaths::appGroupRoot(group, {{"XDG_DATA_HOME", data.string()}, {"HOME", "/nowhere"}});
    ASSERT_EQ(container, data / group);
    struct stat info {};
    ASSERT_EQ(::stat(container->c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask 07777 also covers the set-id and sticky bits, so the mode must be 0700 with none of
    // those set.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // Without XDG_DATA_HOME (or with a relative one) the data folder is in the home folder.
    const fs::path home = temp.path() / "home";
    // The second round finds the container that the first one made and has to return the same
    // path.
    for (const LinkEnvironment& environment : {LinkEnvironment{{"HOME", home.string()}},
                                               LinkEnvironment{{"HOME", home.string()}, {"XDG_DATA_HOME", "rel"}}}) {
        EXPECT_EQ(LinkPaths::appGroupRoot(group, environment), home / ".local" / "share" / group);
    }
    EXPECT_EQ(names(home / ".local" / "share"), std::vector<std::string>{group});
}

// What stands at the container's place is the resolver's to judge (it refuses it, and the link
// stays off): the lookup hands it over as it is, makes nothing beside it and says nothing.
TEST(LinkPathsContainer, HandsOverWhateverStandsThere) {
    TempFolder temp;
    const LinkEnvironment environment{{"XDG_DATA_HOME", temp.path().string()}};
    LogCapture log;

    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> plant;  // false: the case cannot be set up here
    };
    const Case cases[] = {
        {"group-writable", [](const fs::path& p) { return fs::create_directory(p) && ::chmod(p.c_str(), 0770) == 0; }},
        {"world-writable", [](const fs::path& p) { return fs::create_directory(p) && ::chmod(p.c_str(), 0703) == 0; }},
        {"a file", [](const fs::path& p) { return (put(p, "x"), fs::is_regular_file(p)); }},
        {"a link to a private folder",
         [&](const fs::path& p) {
             // The target's name lacks the "group." prefix, so it cannot collide with a planted
             // case, and it is checked for being empty afterwards.
             fs::create_directory(temp.path() / "target");
             fs::create_directory_symlink(temp.path() / "target", p);
             return true;
         }},
        {"another user's",
         [](const fs::path& p) {
             // Giving a folder to another user needs root; for other users this returns false and
             // the loop skips the case.
             return ::geteuid() == 0 && fs::create_directory(p) && ::chown(p.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto& c : cases) {
        const std::string group = std::string("group.") + c.name;
        if (!c.plant(temp.path() / group)) continue;
        // For the link the expected path is the link itself, not its target: the lookup must not
        // resolve it, or the resolver could no longer see that it is one.
        EXPECT_EQ(LinkPaths::appGroupRoot(group, environment), temp.path() / group) << c.name;
    }
    EXPECT_EQ(log.messages(LinkLog::linkCategory), std::vector<std::string>{});
    EXPECT_TRUE(names(temp.path() / "target").empty());

    // An empty name or "." would name the data folder itself, ".." its parent and "a/b" a folder
    // further down, so there is no container for them.
    for (const std::string group : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(LinkPaths::appGroupRoot(group, environment), std::nullopt) << group;
    }
}
