/*
 * Checks which root the link settles on and the reason it reports. A non-empty OSTRELLINK_ROOT
 * wins outright; otherwise the container lookup is asked once, and its folder is used if a test
 * write succeeds, with the fallback taking over when there is no container or the write fails. A
 * container refused by the ownership and permission checks is a separate outcome: it remains the
 * root. The lookup is injected and the log captured, so each test sees both the choice and the
 * lines written about it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "OstrelLink/LinkRootResolver.h"
#include "TempFolder.h"

using namespace ostrellink;
using namespace ostrellink::testing;
namespace fs = std::filesystem;

namespace {

const std::string group = LinkRootResolver::suiteGroupID;
// Lies below a folder that should not exist, so the tests can tell that choosing the fallback does
// not create it.
const fs::path fallback = "/nonexistent/Library/Application Support/Ostrel/Link";

// A container lookup that records that it was asked.
struct Lookup {
    std::optional<fs::path> container;
    int calls = 0;
    // The returned function refers to this object, so the Lookup must outlive the resolve call and
    // its count can be read afterwards.
    LinkRootResolver::ContainerLookup function() {
        return [this](const std::string& id) {
            ++calls;
            EXPECT_EQ(id, group);
            return container;
        };
    }
};

}  // namespace

TEST(LinkRootResolver, TheOverrideWinsAndNothingOnDiskIsExamined) {
    TempFolder temp;
    const struct {
        const char* value;
        fs::path expected;
    } cases[] = {
        {"/nonexistent/link-root", "/nonexistent/link-root"},
        {"relative/link-root", fs::current_path() / "relative/link-root"},
    };
    for (const auto& c : cases) {
        // A usable container is on offer, so zero calls to the lookup show that the override is
        // decided first.
        Lookup lookup{temp.path()};
        const LinkRoot root =
            LinkRootResolver::resolve(group, {{"OSTRELLINK_ROOT", c.value}}, fallback, lookup.function());
        // A relative override is made absolute against the current folder; the result need not
        // exist.
        EXPECT_EQ(root, (LinkRoot{c.expected, LinkRoot::Kind::override, "OSTRELLINK_ROOT"}));
        EXPECT_EQ(lookup.calls, 0);
        EXPECT_FALSE(fs::exists(c.expected));
    }
    EXPECT_TRUE(names(temp.path()).empty());
}

TEST(LinkRootResolver, ChoosesTheContainerOnlyWhenItCanBeWritten) {
    TempFolder temp;
    const fs::path writable = temp.path() / "container";
    const fs::path blocked = temp.path() / "blocked";
    // With a regular file at "blocked", making "blocked/inside" fails even for root, which plain
    // permission bits would not ensure.
    put(blocked, "a file stands where the container should be");

    struct Case {
        const char* name;
        LinkEnvironment environment;
        std::optional<fs::path> container;
        bool limitFileSize;
        LinkRoot::Kind kind;
        // A value that ends in ": " is a prefix to which the system's description is added; other
        // values must match the whole reason.
        std::string reasonStart;
    };
    const Case cases[] = {
        {"no container", {}, std::nullopt, false, LinkRoot::Kind::fallback, "container unavailable"},
        {"empty override",
         {{"OSTRELLINK_ROOT", ""}},
         std::nullopt,
         false,
         LinkRoot::Kind::fallback,
         "container unavailable"},
        {"cannot be made", {}, blocked / "inside", false, LinkRoot::Kind::fallback, "container probe failed: "},
        {"cannot be written", {}, writable, true, LinkRoot::Kind::fallback, "container probe failed: "},
        {"writable", {}, writable, false, LinkRoot::Kind::appGroup, "container writable"},
        {"writable, empty override",
         {{"OSTRELLINK_ROOT", ""}},
         writable,
         false,
         LinkRoot::Kind::appGroup,
         "container writable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lookup lookup{c.container};
        LogCapture log;
        LinkRoot root;
        {
            // The limit lives in the inner block, so it covers the resolve call and is gone before
            // the checks below run.
            std::optional<FileSizeLimit> limit;
            if (c.limitFileSize) limit.emplace(4);
            root = LinkRootResolver::resolve(group, c.environment, fallback, lookup.function());
        }
        EXPECT_EQ(lookup.calls, 1);
        EXPECT_EQ(root.kind, c.kind);
        if (c.reasonStart.ends_with(": ")) {
            // The failure's own description follows.
            EXPECT_TRUE(root.reason.starts_with(c.reasonStart) && root.reason.size() > c.reasonStart.size())
                << root.reason;
        } else {
            EXPECT_EQ(root.reason, c.reasonStart);
        }
        EXPECT_EQ(root.url, c.kind == LinkRoot::Kind::fallback ? fallback : writable);
        // One record per resolve, built from the returned root, so the log and the result cannot
        // disagree.
        EXPECT_EQ(log.records(),
                  (std::vector<LinkLog::Record>{
                      {"link", LinkLog::Level::info,
                       "Root " + root.url.string() + " kind=" + std::string(toRaw(root.kind)) + ": " + root.reason}}));
        // Neither the write-test file nor the writer's temporary file stays behind.
        if (fs::exists(writable)) {
            EXPECT_TRUE(names(writable).empty());
        }
    }
    EXPECT_FALSE(fs::exists(fallback));
    // The test itself makes just "blocked"; "container" was created by the resolver while it
    // probed, and it stays.
    EXPECT_EQ(names(temp.path()), (std::vector<std::string>{"blocked", "container"}));
}

// A container the link's checks refuse stays the root, so that the link goes off with one line
// saying why instead of moving where no sibling looks; nothing is written into it.
TEST(LinkRootResolver, ARefusedContainerIsTheRootStillAndNothingIsWrittenThere) {
    TempFolder temp;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        std::string why;
    };
    // The mode is set with chmod because the one create_directory gives depends on the umask.
    const Case cases[] = {
        {"world-writable", [](const fs::path& p) { fs::create_directory(p), ::chmod(p.c_str(), 0777); },
         "it is writable by other users"},
        {"a link to a private folder",
         [&](const fs::path& p) {
             fs::create_directory(temp.path() / "target");
             fs::create_directory_symlink(temp.path() / "target", p);
         },
         "it is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path container = temp.path() / c.name;
        c.plant(container);
        Lookup lookup{container};
        LogCapture log;
        const LinkRoot root = LinkRootResolver::resolve(group, {}, fallback, lookup.function());
        // The kind stays appGroup and the path is the refused one, unlike a failed write, which
        // leads to the fallback.
        EXPECT_EQ(root, (LinkRoot{container, LinkRoot::Kind::appGroup, "container refused"}));
        // The order counts: the check's refusal with its cause comes first, then the line about
        // the chosen root.
        EXPECT_EQ(log.messages(LinkLog::linkCategory),
                  (std::vector<std::string>{"Link root " + container.string() + " refused: " + c.why +
                                                "; nothing of the link is read or written there",
                                            "Root " + container.string() + " kind=appGroup: container refused"}));
        // Listing the link lists its target, so this also shows that nothing was written through
        // the link.
        EXPECT_TRUE(names(container).empty());
    }
}
