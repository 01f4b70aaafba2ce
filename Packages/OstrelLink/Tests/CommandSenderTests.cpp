/*
 * Exercises sending a command to another app's inbox. A send takes the receiver's lock file, reads
 * the inbox and the receiver's acknowledgement, picks the next number for the sender, drops what
 * was acknowledged, rewrites the inbox and posts a notification before it lets go of the lock. The
 * fixture gives each test its own folder tree and a fake notification center that records posts.
 * The tests plant an inbox or acknowledgement, send, and compare the whole list of commands; the
 * last one lets two processes compete for the lock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <map>

#include "FakeNotificationCenter.h"
#include "LinkErrorMatch.h"
#include "OstrelLink/AckDocument.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/CommandSender.h"
#include "OstrelLink/InboxDocument.h"
#include "TempFolder.h"

using namespace ostrellink;
using namespace ostrellink::testing;
namespace fs = std::filesystem;

namespace {

const Date at = Date(std::chrono::seconds(1740832496));
constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

// Uses the same item as the fixture's send(), so an expected list can be compared with the sent
// commands as whole values.
Command panel(std::uint64_t seq, const AppID& from) { return Command{seq, from, Operation::openPanel("mbi-cpu")}; }

// Whether another open file description could take the lock now.
bool lockIsFree(const fs::path& lockFile) {
    // A flock lock belongs to the open file description, so this separate open conflicts with a
    // lock held elsewhere in the same process. There is no O_CREAT: a missing lock file gives
    // false, not a new file.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // Does not wait. If the lock is won, closing the descriptor gives it up again at once.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class CommandSenderTest : public ::testing::Test {
protected:
    TempFolder temp;
    // Order matters here: members are initialised from top to bottom, and the paths below are
    // computed from this one, which needs the folder above.
    LinkPaths paths{temp.path()};
    FakeNotificationCenter center;
    const fs::path inbox = paths.inbox(AppID::vexa);
    const fs::path lockFile = paths.inboxLock(AppID::vexa);

    Command send(const AppID& from = AppID::ferrow) {
        return CommandSender::send(paths, from, AppID::vexa, Operation::openPanel("mbi-cpu"), center);
    }
    std::vector<Command> commands() const {
        // Reads strictly, so a malformed command left in the rewritten inbox would throw here and
        // not pass unnoticed.
        return LinkJSON::decoder().decode<InboxDocument>(contents(inbox)).commands;
    }
};

}  // namespace

TEST_F(CommandSenderTest, FirstSendCreatesTheInboxAndAPrivateLockFileAndWakesTheReceiver) {
    bool lockedWhilePosting = false;
    // Runs at the moment of the post and tries the lock. It must be taken, which shows that the
    // send posts before it releases.
    center.onPost = [&] { lockedWhilePosting = !lockIsFree(lockFile); };

    EXPECT_EQ(send(), panel(1, AppID::ferrow));
    EXPECT_EQ(contents(inbox),
              R"({"commands":[{"from":"ferrow","item":"mbi-cpu","op":"openPanel","seq":1}],"schema":1})");
    struct stat info {};
    // lstat does not follow links, so a link in place of the lock file would not pass as a regular
    // file.
    ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    // The post carries the sender's identifier, not the receiver's.
    EXPECT_EQ(center.posted(), std::vector<std::string>{"ferrow"});
    EXPECT_TRUE(lockedWhilePosting);
    EXPECT_TRUE(lockIsFree(lockFile));
}

TEST_F(CommandSenderTest, NumbersFollowTheHighestOfInboxAndAcknowledgement) {
    const AppID sender = AppID::ferrow;
    const auto ackOf = [](const std::string& senders, int schema = 1) {
        return R"({"schema":)" + std::to_string(schema) + R"(,"updatedAt":"2025-03-01T12:34:56Z","senders":)" +
               senders + "}";
    };
    // The next number is one above the larger of two values: the sender's highest number in the
    // inbox and its acknowledged number. Inbox 7 with acknowledgement 5 gives 8; no inbox entry
    // with acknowledgement 12 gives 13. An unreadable acknowledgement counts as none, so 3 in the
    // inbox gives 4. Identifiers are compared exactly, so the 9 of "Ferrow" does not raise the
    // number of "ferrow".
    const struct {
        const char* name;
        std::vector<Command> inbox;
        std::optional<std::string> ack;  // the acknowledgement file's text
        std::uint64_t expected;
    } cases[] = {
        {"nothing yet", {}, std::nullopt, 1},
        {"inbox ahead of ack",
         {panel(6, sender), panel(7, sender)},
         ackOf(R"({"ferrow":{"lastSeq":5,"processedAt":"2025-03-01T12:34:56Z"}})"),
         8},
        {"ack ahead of inbox",
         {panel(12, AppID::prisel)},
         ackOf(R"({"ferrow":{"lastSeq":12,"processedAt":"2025-03-01T12:34:56Z"}})"),
         13},
        {"older ack key", {}, ackOf(R"({"ferrow":{"seq":30,"processedAt":"2025-03-01T12:34:56Z"}})"), 31},
        {"ack of another schema still counts",
         {},
         ackOf(R"({"ferrow":{"lastSeq":9,"processedAt":"2025-03-01T12:34:56Z"}})", 4),
         10},
        {"corrupt ack", {panel(3, sender)}, R"({"schema":)", 4},
        {"letter case differs", {panel(9, AppID{"Ferrow"}), panel(2, sender)}, std::nullopt, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this an acknowledgement from an earlier row would still be there and raise the
        // number in a row that has none.
        fs::remove_all(paths.versionRoot());
        AtomicFileWriter::write(InboxDocument{1, c.inbox}, inbox);
        if (c.ack) AtomicFileWriter::writeBytes(*c.ack, paths.ack(AppID::vexa));
        const Command sent = send(sender);
        EXPECT_EQ(sent.seq, c.expected);
        // None of the rows acknowledges a command of this sender that is still in the inbox, so
        // everything planted stays, in its order, with the new command last.
        auto expected = c.inbox;
        expected.push_back(sent);
        EXPECT_EQ(commands(), expected);
    }
}

TEST_F(CommandSenderTest, DropsItsOwnAcknowledgedCommandsAndKeepsEveryoneElses) {
    // What a receiver acknowledged of this sender is gone after the next send; what it has not
    // handled yet, and any other sender's commands, acknowledged or not, stay.
    AtomicFileWriter::write(InboxDocument{1,
                                          {panel(1, AppID::ferrow), panel(1, AppID::prisel), panel(2, AppID::ferrow),
                                           panel(3, AppID::ferrow), panel(2, AppID::prisel)}},
                            inbox);
    // Both senders are acknowledged up to 2. For ferrow that removes 1 and 2 and keeps 3; both
    // commands of prisel stay, since a send clears up only after its own sender.
    AtomicFileWriter::write(AckDocument{1, at, {{"ferrow", SenderAck{2, at, {}}}, {"prisel", SenderAck{2, at, {}}}}},
                            paths.ack(AppID::vexa));
    EXPECT_EQ(send().seq, 4u);
    EXPECT_EQ(commands(), (std::vector<Command>{panel(1, AppID::prisel), panel(3, AppID::ferrow),
                                                panel(2, AppID::prisel), panel(4, AppID::ferrow)}));

    // A busy sender whose commands the receiver keeps up with holds one command in the inbox.
    for (int i = 0; i < 50; ++i) {
        // The first round adds 5 while 3 and 4 are still waiting. From the second round on the
        // previous command is already acknowledged and goes. Fifty rounds after number 4 end at
        // 54, which stays although acknowledged, because only a further send would remove it.
        const auto sent = send();
        AtomicFileWriter::write(AckDocument{1, at, {{"ferrow", SenderAck{sent.seq, at, {}}}}}, paths.ack(AppID::vexa));
    }
    EXPECT_EQ(commands(),
              (std::vector<Command>{panel(1, AppID::prisel), panel(2, AppID::prisel), panel(54, AppID::ferrow)}));
}

TEST_F(CommandSenderTest, RewritingDropsMalformedElementsAndKeepsUnknownOperations) {
    fs::create_directories(inbox.parent_path());
    // Written as raw text because the encoder could not produce the 42 or the setVisible without
    // "visible".
    put(inbox, R"({"schema":1,"commands":[{"seq":1,"from":"ferrow","op":"snooze","minutes":5},42,)"
               R"({"seq":2,"from":"ferrow","op":"setVisible","item":"a"}]})");
    // The malformed command also carries number 2, but it is skipped on reading, so the highest
    // number is 1 and 2 is given out.
    EXPECT_EQ(send().seq, 2u);
    EXPECT_EQ(commands(),
              (std::vector<Command>{Command{1, AppID::ferrow, Operation::unknown("snooze")}, panel(2, AppID::ferrow)}));
}

TEST_F(CommandSenderTest, FailuresAppendNothingPostNothingAndReleaseTheLock) {
    // Each row plants one obstacle and names the error expected from it. An unsupported schema is
    // reported with its own number as the code. An empty inbox file is corrupt data, unlike a
    // missing one, which the first send simply creates. At the largest number a send fails rather
    // than wrapping round to 0.
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* domain;
        std::int64_t code;
    } cases[] = {
        {"inbox of schema 2",
         [&] {
             AtomicFileWriter::write(InboxDocument{2, {panel(1, AppID::ferrow)}}, inbox);
         },
         LinkError::inboxSchemaDomain, 2},
        {"empty inbox file", [&] { put(inbox, ""); }, LinkError::decodingDomain, LinkError::dataCorrupted},
        {"inbox that is not JSON", [&] { put(inbox, "commands: none"); }, LinkError::decodingDomain,
         LinkError::dataCorrupted},
        {"last number is the largest",
         [&] {
             AtomicFileWriter::write(InboxDocument{1, {panel(largest, AppID::ferrow)}}, inbox);
         },
         LinkError::seqOverflowDomain, 1},
        {"acknowledged up to the largest",
         [&] {
             AtomicFileWriter::write(AckDocument{1, at, {{"ferrow", SenderAck{largest, at, {}}}}},
                                     paths.ack(AppID::vexa));
         },
         LinkError::seqOverflowDomain, 1},
        {"inbox is a FIFO", [&] { ::mkfifo(inbox.c_str(), 0600); }, LinkError::posixDomain, EINVAL},
        {"lock file is a link",
         [&] {
             put(temp.path() / "elsewhere", "");
             fs::create_symlink(temp.path() / "elsewhere", lockFile);
         },
         LinkError::posixDomain, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(paths.versionRoot());
        fs::create_directories(inbox.parent_path());
        c.plant();
        // Only a regular file is read: the FIFO would block the test, and in some rows there is no
        // inbox at all.
        const auto before = fs::is_regular_file(inbox) ? std::optional(contents(inbox)) : std::nullopt;

        const auto error = thrownBy([&] { send(); });
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), c.code);
        if (before) {
            EXPECT_EQ(contents(inbox), *before);
        }
        // The link row is left out because the check would follow the link and try its target. In
        // the other rows it also proves that the lock file was made, since a missing one counts as
        // not free.
        if (!fs::is_symlink(lockFile)) {
            EXPECT_TRUE(lockIsFree(lockFile));
        }
        EXPECT_TRUE(center.posted().empty());
    }
    EXPECT_EQ(contents(temp.path() / "elsewhere"), "");
}

TEST_F(CommandSenderTest, AnIdentifierThatCouldLeaveTheInboxFolderIsRefused) {
    // Taken as part of a file name, this identifier would climb out of the inbox folder into the
    // one beside it. It is refused before any folder is made.
    const auto error = thrownBy(
        [&] { CommandSender::send(paths, AppID::ferrow, AppID{"../acks/vexa"}, Operation::openPanel("a"), center); });
    EXPECT_EQ(error.code(), EINVAL);
    EXPECT_FALSE(fs::exists(paths.versionRoot()));
}

// Two processes send to one receiver as fast as they can: the lock keeps every command and
// gives each a number of its own.
TEST_F(CommandSenderTest, TwoProcessesRacingLoseNoCommand) {
    constexpr int perProcess = 50;
    // The pipe is the starting gate: both children wait in read until the parent has forked them
    // both, so that they really overlap.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go;
            // Takes one byte only, leaving the other for the second child. Exit code 3 means the
            // gate never opened, 2 that a send threw.
            if (::read(start[0], &go, 1) != 1) ::_exit(3);
            FakeNotificationCenter quiet;
            try {
                for (int i = 0; i < perProcess; ++i) {
                    // Both processes send as ferrow and so draw on one series of numbers; the
                    // process id in the item tells their commands apart afterwards.
                    CommandSender::send(paths, AppID::ferrow, AppID::vexa,
                                        Operation::openPanel("from-" + std::to_string(::getpid())), quiet);
                }
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
    }
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "gg", 2), 2);
    ::close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    const auto sent = commands();
    ASSERT_EQ(sent.size(), 2u * perProcess);
    std::map<std::string, int> perSender;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // Nothing is acknowledged, so all 100 commands are still there. Numbers 1 to 100 in file
        // order leave no room for a gap, a duplicate or a lost update.
        EXPECT_EQ(sent[i].seq, i + 1);
        ++perSender[sent[i].op.as<Operation::OpenPanel>()->item];
    }
    EXPECT_EQ(perSender, (std::map<std::string, int>{{"from-" + std::to_string(children[0]), perProcess},
                                                     {"from-" + std::to_string(children[1]), perProcess}}));
}
