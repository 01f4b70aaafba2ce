/*
 * Runs InboxProcessor on real files in a temporary folder: an inbox of commands goes in, handler
 * calls and an acknowledgement file come out. The fixture writes the documents, makes a pass and
 * records what the handler was given; the tests then compare the report, the run order, the
 * acknowledgements and the log. Passes get two clocks: a date that stamps the acknowledgements and
 * an uptime that drives the rate limit. A processor lives across the passes of a test, so its
 * allowances and its memory of what it has logged carry over.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeNotificationCenter.h"
#include "FileSizeLimit.h"
#include "LinkErrorMatch.h"
#include "LogCapture.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/CommandSender.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/InboxProcessor.h"
#include "OstrelLink/LinkFile.h"
#include "TempFolder.h"

using namespace ostrellink;
using namespace ostrellink::testing;
namespace fs = std::filesystem;

namespace {

const Date now = Date(std::chrono::seconds(1740832496));  // 2025-03-01T12:34:56Z
// Acknowledgements planted before a pass carry an older date than now, so an entry the pass
// rewrote can be told from one it left alone.
const Date earlier = now - std::chrono::hours(1);

// The default sender, ferrow, belongs to the suite, so the bounds for outside senders do not apply
// to it. Equal arguments give equal commands, which lets the tests compare what ran with
// show(...).
Command show(std::uint64_t seq, const AppID& from = AppID::ferrow, const std::string& item = "mbi-cpu") {
    return Command{seq, from, Operation::setVisible(item, true)};
}

// A receiver's link tree with a processor, and a handler that records what it runs.
class InboxProcessorTest : public ::testing::Test {
protected:
    // Must stay the first member: paths and processor are built from its path, and members are
    // initialized in the order they are declared.
    TempFolder temp;
    LinkPaths paths{temp.path()};
    InboxProcessor processor{temp.path(), AppID::vexa};
    FakeNotificationCenter center;
    std::vector<Command> ran;

    // Replaces the whole inbox. A test that wants older commands to remain in it has to write them
    // again along with the new ones.
    void writeInbox(const std::vector<Command>& commands, std::int64_t schema = 1) {
        AtomicFileWriter::write(InboxDocument{schema, commands}, paths.inbox(AppID::vexa));
    }
    void writeAck(const AckDocument& ack) { AtomicFileWriter::write(ack, paths.ack(AppID::vexa)); }
    AckDocument ack() const { return LinkJSON::decoder().decode<AckDocument>(contents(paths.ack(AppID::vexa))); }
    // The date is the same for each pass, and the uptime stays at 100.0 unless given, so repeated
    // plain passes fall into one rate-limit window. The handler's "ok" is the result that ends up
    // in the acknowledgement.
    ProcessingReport pass(double uptime = 100.0) {
        return processor.process(now, uptime, [this](const Command& command) {
            ran.push_back(command);
            return "ok";
        });
    }
    std::vector<std::uint64_t> ranSeqs() const {
        std::vector<std::uint64_t> seqs;
        for (const auto& command : ran) seqs.push_back(command.seq);
        return seqs;
    }
};

// Both ends are included: okResults(4, 53) holds fifty results and okResults(2, 2) holds one.
std::vector<CommandResult> okResults(std::uint64_t first, std::uint64_t last) {
    std::vector<CommandResult> results;
    for (auto seq = first; seq <= last; ++seq) results.push_back({seq, "ok"});
    return results;
}

}  // namespace

TEST_F(InboxProcessorTest, WithoutAnInboxNothingHappens) {
    EXPECT_EQ(pass(), ProcessingReport{});
    EXPECT_TRUE(ran.empty());
    // Not even the folder for acknowledgements is created.
    EXPECT_FALSE(fs::exists(paths.acks()));
}

TEST_F(InboxProcessorTest, RunsEachNewCommandOnceInSequenceOrder) {
    const Command first = show(1, AppID::ferrow, "first");
    const Command repeated = show(1, AppID::ferrow, "repeated");
    // Six commands out of order: seq 0 is left out, and so is the second of ferrow's two commands
    // numbered 1, which leaves four. The rest run as 1, 2, 2, 3, and prisel's 2 precedes ferrow's
    // because it stands earlier in the file.
    writeInbox({show(3), show(0), first, show(2, AppID::prisel), show(2), repeated});

    // Neither seq 0 nor the repeated number counts as skipped or dropped; both are passed over
    // silently.
    EXPECT_EQ(pass(), (ProcessingReport{.skipped = 0, .processed = 4, .dropped = 0, .wroteAck = true}));
    // Senders interleave by number; the first of two equal numbers runs, seq 0 never does.
    EXPECT_EQ(ran, (std::vector<Command>{first, show(2, AppID::prisel), show(2), show(3)}));
    const AckDocument written = ack();
    EXPECT_EQ(
        written,
        (AckDocument{
            1, now, {{"ferrow", SenderAck{3, now, okResults(1, 3)}}, {"prisel", SenderAck{2, now, okResults(2, 2)}}}}));

    // Everything is acknowledged now: a second pass runs and writes nothing.
    const std::string before = contents(paths.ack(AppID::vexa));
    ran.clear();
    // At 200.0 the rate limit has long let go of the first runs, so it is the acknowledged numbers
    // that keep the commands from running again.
    EXPECT_EQ(pass(200.0), (ProcessingReport{}));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(contents(paths.ack(AppID::vexa)), before);
}

TEST_F(InboxProcessorTest, StartsFromTheAcknowledgedNumberAndKeepsTheLastFiftyResults) {
    writeAck(AckDocument{
        1, earlier, {{"ferrow", SenderAck{50, earlier, okResults(1, 50)}}, {"prisel", SenderAck{2, earlier, {}}}}});
    // Numbers up to the acknowledged 50 for ferrow and 2 for prisel count as done, which leaves 51
    // to 53.
    writeInbox({show(49), show(50), show(51), show(52), show(53), show(2, AppID::prisel)});

    EXPECT_EQ(pass().processed, 3);
    EXPECT_EQ(ranSeqs(), (std::vector<std::uint64_t>{51, 52, 53}));
    const AckDocument written = ack();
    EXPECT_EQ(written.updatedAt, now);
    // Fifty old results and three new ones make 53; the oldest three go, so 4 to 53 remain.
    EXPECT_EQ(written.senders.at("ferrow"), (SenderAck{53, now, okResults(4, 53)}));
    EXPECT_EQ(written.senders.at("prisel"), (SenderAck{2, earlier, {}}));  // untouched
}

TEST_F(InboxProcessorTest, RateLimitsEachSenderToTwentyPerSecondAndAcknowledgesTheRest) {
    std::vector<Command> commands;
    // Ferrow is five over the limit and prisel exactly at it: 20 and 20 run, 5 are dropped.
    for (std::uint64_t seq = 1; seq <= 25; ++seq) commands.push_back(show(seq));
    for (std::uint64_t seq = 1; seq <= 20; ++seq) commands.push_back(show(seq, AppID::prisel));
    writeInbox(commands);

    LogCapture log;
    EXPECT_EQ(pass(100.0), (ProcessingReport{.skipped = 0, .processed = 40, .dropped = 5, .wroteAck = true}));
    EXPECT_EQ(log.messages(LinkLog::inboxCategory), std::vector<std::string>{"Rate limited commands: 5"});
    const SenderAck ferrow = ack().senders.at("ferrow");
    // The number moves past the dropped commands too. They are answered as "ignored" and do not
    // come back in a later pass when there is room again.
    EXPECT_EQ(ferrow.seq, 25u);
    auto expected = okResults(1, 20);
    for (std::uint64_t seq = 21; seq <= 25; ++seq) expected.push_back({seq, "ignored"});
    EXPECT_EQ(ferrow.results, expected);
    EXPECT_EQ(ack().senders.at("prisel").results, okResults(1, 20));

    // The window is one second of uptime, the runs at 100.0 leave it at 101.0 exactly.
    const struct {
        double uptime;
        bool runs;
    } later[] = {{100.5, false}, {100.999, false}, {101.0, true}};
    std::uint64_t seq = 25;
    for (const auto& c : later) {
        // The list grows, but earlier numbers are already acknowledged, so each pass meets one new
        // command: 26, 27, then 28. The first two still find the twenty runs of 100.0 in the
        // window; at 101.0 those have left it.
        commands.push_back(show(++seq));
        writeInbox(commands);
        ran.clear();
        const auto report = pass(c.uptime);
        EXPECT_EQ(report.processed, c.runs ? 1 : 0) << c.uptime;
        EXPECT_EQ(report.dropped, c.runs ? 0 : 1) << c.uptime;
        EXPECT_EQ(ack().senders.at("ferrow").seq, seq) << "acknowledged either way";
    }
}

TEST_F(InboxProcessorTest, EverySenderHasItsOwnAllowanceAndQuietAllowancesAreForgotten) {
    // Two senders outside the suite, 25 commands each in one pass: each gets its own 20.
    std::vector<Command> commands;
    // The two senders alternate, so an allowance shared between them would run out after ten
    // commands of each.
    for (std::uint64_t seq = 1; seq <= 25; ++seq) {
        commands.push_back(show(seq, AppID{"a"}));
        commands.push_back(show(seq, AppID{"b"}));
    }
    writeInbox(commands);
    EXPECT_EQ(pass(100.0), (ProcessingReport{.processed = 40, .dropped = 10, .wroteAck = true}));
    auto expected = okResults(1, 20);
    for (std::uint64_t seq = 21; seq <= 25; ++seq) expected.push_back({seq, "ignored"});
    for (const char* sender : {"a", "b"}) {
        EXPECT_EQ(ack().senders.at(sender), (SenderAck{25, now, expected})) << sender;
    }
    // What is remembered is a sender with recent runs; the count is checked again below, once they
    // have aged.
    EXPECT_EQ(processor.rememberedSenders(), 2u);

    // A noisy sender that used up its second does not shut out an honest one 0.3 s later.
    commands.clear();
    for (std::uint64_t seq = 1; seq <= 20; ++seq) commands.push_back(show(seq, AppID{"noisy"}));
    writeInbox(commands);
    EXPECT_EQ(pass(100.6).processed, 20);
    // Noisy's first 20 commands stay in the inbox but are acknowledged. New are the three of
    // honest, which run, and noisy's 21, which finds its allowance spent at 100.6.
    for (std::uint64_t seq = 1; seq <= 3; ++seq) commands.push_back(show(seq, AppID{"honest"}));
    commands.push_back(show(21, AppID{"noisy"}));
    writeInbox(commands);
    ran.clear();
    EXPECT_EQ(pass(100.9), (ProcessingReport{.processed = 3, .dropped = 1, .wroteAck = true}));
    EXPECT_EQ(ran,
              (std::vector<Command>{show(1, AppID{"honest"}), show(2, AppID{"honest"}), show(3, AppID{"honest"})}));

    // A second after their last runs, the allowances are forgotten.
    EXPECT_EQ(pass(102.0).processed, 0);
    EXPECT_EQ(processor.rememberedSenders(), 0u);
}

TEST_F(InboxProcessorTest, SuiteEntriesStayAndOutsideEntriesPastTheBoundGoLeastRecentFirst) {
    // A second processor on the same folder: it shares the files with the fixture's one, but not
    // its allowances or its bounds.
    InboxProcessor bounded(temp.path(), AppID::vexa, {.outsideEntriesKept = 2});
    const auto hoursAgo = [](int hours) { return now - std::chrono::hours(hours); };
    // The bound of two covers the four outside entries. "waiting" is the oldest but is held by its
    // command, so it takes one place; the other goes to "recent", and "oldest" and "older" are
    // removed. Ferrow and prisel stay outside the count despite their age.
    writeAck(AckDocument{1,
                         earlier,
                         {{"ferrow", SenderAck{3, hoursAgo(9), okResults(1, 3)}},
                          {"prisel", SenderAck{2, hoursAgo(8), {}}},
                          {"oldest", SenderAck{4, hoursAgo(7), {}}},
                          {"older", SenderAck{5, hoursAgo(6), {}}},
                          {"recent", SenderAck{6, hoursAgo(1), {}}},
                          {"waiting", SenderAck{1, hoursAgo(10), {}}}}});
    // Only "waiting" still has a command in the inbox: its entry keeps that command from running
    // again, however old it is. The apps of the suite keep theirs without commands.
    writeInbox({show(1, AppID{"waiting"})});
    const auto run = [&] { return bounded.process(now, 100.0, [](const Command&) { return "ok"; }); };
    // Removing entries is reason enough to write the file, though no command ran.
    EXPECT_EQ(run(), (ProcessingReport{.wroteAck = true}));
    std::vector<std::string> kept;
    for (const auto& [sender, entry] : ack().senders) kept.push_back(sender);
    EXPECT_EQ(kept, (std::vector<std::string>{"ferrow", "prisel", "recent", "waiting"}));
    EXPECT_EQ(ack().senders.at("ferrow"), (SenderAck{3, hoursAgo(9), okResults(1, 3)}));
    // Within the bound, nothing more goes and nothing is written.
    EXPECT_FALSE(run().wroteAck);

    // A suite app numbers on from its entry, though none of its commands is left in the inbox.
    CommandSender::send(paths, AppID::ferrow, AppID::vexa, Operation::openPanel("mbi-cpu"), center);
    EXPECT_EQ(run().processed, 1);
    // The sender took the number after its acknowledged 3.
    EXPECT_EQ(ack().senders.at("ferrow").seq, 4u);
}

TEST_F(InboxProcessorTest, APassHandlesABoundedNumberOfOutsideCommandsAndNeverHoldsBackTheSuite) {
    InboxProcessor bounded(temp.path(), AppID::vexa, {.commandsPerPass = 50});
    std::vector<Command> commands;
    // A different sender for each command, so the limit per sender stays out of play and the limit
    // per pass is what counts.
    for (int i = 0; i < 53; ++i) commands.push_back(show(1, AppID{"s" + std::to_string(i)}));
    commands.push_back(show(1));  // the suite's command comes last in the file and in the order
    writeInbox(commands);
    const auto run = [&](double uptime) {
        return bounded.process(now, uptime, [&](const Command& command) {
            ran.push_back(command);
            return "ok";
        });
    };

    auto report = run(100.0);
    // Fifty outside commands fill the pass and three are put off; the suite's command runs on top
    // of the fifty.
    EXPECT_EQ(report, (ProcessingReport{.processed = 51, .wroteAck = true, .postponed = 3}));
    EXPECT_EQ(ran.back(), show(1));

    // Postponed commands are not acknowledged, so they still count as new. The next pass runs
    // those three and passes over the 51 already done, which makes 54 senders in total.
    report = run(101.0);
    EXPECT_EQ(report, (ProcessingReport{.processed = 3, .wroteAck = true}));
    EXPECT_EQ(ack().senders.size(), 54u);
}

TEST_F(InboxProcessorTest, TheAcknowledgementsNeverOutgrowTheirBound) {
    // Senders outside the suite with one command each, more than the acknowledgements may hold.
    const std::size_t bound = 16 * 1024;
    InboxProcessor bounded(temp.path(), AppID::vexa, {.maximumAckSize = bound, .outsideEntriesKept = 10});
    std::vector<Command> commands;
    // With names of over 100 characters, 200 entries need more than 20,000 bytes for the names
    // alone, well past the 16,384 allowed.
    const std::string longName(100, 'x');
    for (int i = 0; i < 200; ++i) commands.push_back(show(1, AppID{longName + std::to_string(i)}));
    commands.push_back(show(1));
    writeInbox(commands);
    const auto run = [&](double uptime) {
        return bounded.process(now, uptime, [&](const Command& command) {
            ran.push_back(command);
            return "ok";
        });
    };

    LogCapture log;
    auto report = run(100.0);
    EXPECT_GT(report.heldBack, 0);
    // How many are held back depends on the size of an entry, so the sum is checked: each of the
    // 201 commands is accounted for once.
    EXPECT_EQ(report.processed + report.dropped + report.heldBack, 201);
    EXPECT_EQ(ran.back(), show(1)) << "the suite is never held back";
    EXPECT_LE(fs::file_size(paths.ack(AppID::vexa)), bound);
    // Less than 300 bytes may stay free, so a processor that stopped early and wasted room would
    // fail here.
    EXPECT_GT(fs::file_size(paths.ack(AppID::vexa)), bound - 300) << "filled up to the bound";
    // A sender held back gets no entry. Its command thus stays unanswered and can run in a later
    // pass.
    EXPECT_EQ(ack().senders.size(), 201u - static_cast<std::size_t>(report.heldBack));
    EXPECT_EQ(
        log.messages(LinkLog::inboxCategory).back(),
        "Acknowledgements are full; commands of senders outside the suite wait: " + std::to_string(report.heldBack));

    // Once senders' commands leave the inbox, their entries past the bound make room for those
    // that waited.
    commands.erase(commands.begin(), commands.begin() + 150);
    writeInbox(commands);
    report = run(101.0);
    EXPECT_EQ(report.heldBack, 0);
    // Fifty outside senders and ferrow still have commands in the inbox, which gives 51. The ten
    // are the older entries that the bound keeps for senders whose commands have left.
    EXPECT_EQ(ack().senders.size(), 51u + 10u);
    EXPECT_LE(fs::file_size(paths.ack(AppID::vexa)), bound);
}

TEST_F(InboxProcessorTest, DocumentsTooLargeToReadDoNotStopTheLinkForGood) {
    // An inbox that grew past the limit is removed under the senders' lock, with a line.
    writeInbox({show(1)});
    // Growing the file fills it with zero bytes after the JSON. The size is now one byte past the
    // limit, while the command at the front can still be recovered.
    fs::resize_file(paths.inbox(AppID::vexa), LinkFile::maximumDocumentSize + 1);
    LogCapture log;
    // The command is refused, not run: its number is acknowledged as ignored and the inbox is
    // removed.
    EXPECT_EQ(pass(), (ProcessingReport{.wroteAck = true, .refused = 1}));
    EXPECT_FALSE(fs::exists(paths.inbox(AppID::vexa)));
    // The lock file must outlive the inbox. A lock made with flock belongs to the opened file, so
    // deleting and recreating it would let two holders in at once.
    EXPECT_TRUE(fs::exists(paths.inboxLock(AppID::vexa)));
    EXPECT_EQ(log.messages(LinkLog::inboxCategory),
              std::vector<std::string>{
                  "Inbox of " + std::to_string(LinkFile::maximumDocumentSize + 1) +
                  " bytes is larger than a link document can be; removed it, recording 1 unrun commands of 1 senders "
                  "as ignored"});
    fs::remove(paths.ack(AppID::vexa));

    // Acknowledgements past the limit (only an earlier version wrote such) are replaced: what is
    // in the inbox now counts as handled, and what comes later runs.
    writeInbox({show(1), show(2), show(5, AppID{"other"})});
    fs::create_directories(paths.acks());
    // The content does not matter here, since the size alone rules the file out.
    put(paths.ack(AppID::vexa), "{");
    fs::resize_file(paths.ack(AppID::vexa), LinkFile::maximumDocumentSize + 1);
    EXPECT_EQ(pass(), (ProcessingReport{.wroteAck = true}));
    EXPECT_TRUE(ran.empty());
    // Each sender's highest number in the inbox becomes its acknowledged number, with no results.
    // What had already run can no longer be known, so running nothing avoids running a command
    // twice.
    EXPECT_EQ(ack(), (AckDocument{1, now, {{"ferrow", SenderAck{2, now, {}}}, {"other", SenderAck{5, now, {}}}}}));
    writeInbox({show(1), show(2), show(3), show(5, AppID{"other"})});
    EXPECT_EQ(pass().processed, 1);
    EXPECT_EQ(ranSeqs(), std::vector<std::uint64_t>{3});
}

TEST_F(InboxProcessorTest, MalformedCommandsAreCountedAndLoggedOnce) {
    writeAck(AckDocument{1, earlier, {{"ferrow", SenderAck{1, earlier, {}}}}});
    fs::create_directories(paths.inbox(AppID::vexa).parent_path());
    // The first command is malformed. The second is well formed but already acknowledged, so the
    // report shows the skipped one and nothing else.
    put(paths.inbox(AppID::vexa),
        R"({"schema":1,"commands":[42,{"seq":1,"from":"ferrow","op":"openPanel","item":"a"}]})");
    const std::string ackBefore = contents(paths.ack(AppID::vexa));

    LogCapture log;
    EXPECT_EQ(pass(), (ProcessingReport{.skipped = 1, .processed = 0, .dropped = 0, .wroteAck = false}));
    EXPECT_EQ(log.messages(LinkLog::inboxCategory), std::vector<std::string>{"Skipped malformed commands: 1"});
    // With nothing new handled, the acknowledgement is left byte for byte as it was; a malformed
    // command has no sender or number to answer.
    EXPECT_EQ(contents(paths.ack(AppID::vexa)), ackBefore);

    // The command stays in the inbox and is met at every pass (a pass follows every notification):
    // it is told once.
    EXPECT_EQ(pass().skipped, 1);
    // The report still counts the command in each pass; it is the log line that is held to one.
    EXPECT_EQ(pass().skipped, 1);
    EXPECT_EQ(log.messages(LinkLog::inboxCategory).size(), 1u);
}

TEST_F(InboxProcessorTest, AnInboxOfAnotherSchemaRunsNothingAndIsReportedOncePerValue) {
    std::vector<Command> commands = {show(1)};
    LogCapture log;
    // A line is written when the value differs from the one last reported: 2, then 3, then 2
    // again, so five passes give three lines.
    for (const std::int64_t schema : {2, 2, 3, 3, 2}) {
        writeInbox(commands, schema);
        EXPECT_EQ(pass(), ProcessingReport{});
    }
    // The schema is still 2, so no fourth line follows. The malformed entry is counted in the
    // report, but no line about it is logged either.
    put(paths.inbox(AppID::vexa), R"({"schema":2,"commands":[7]})");
    EXPECT_EQ(pass(), (ProcessingReport{.skipped = 1}));
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(fs::exists(paths.ack(AppID::vexa)));
    EXPECT_EQ(log.messages(LinkLog::inboxCategory),
              (std::vector<std::string>{"Inbox schema 2 is not supported; no command runs",
                                        "Inbox schema 3 is not supported; no command runs",
                                        "Inbox schema 2 is not supported; no command runs"}));
}

TEST_F(InboxProcessorTest, UnreadableDocumentsFailThePassBeforeAnythingRuns) {
    const std::string ackText = R"({"schema":3,"senders":{},"updatedAt":"2025-03-01T12:34:56Z"})";
    const struct {
        const char* name;
        // Receives the paths of a valid inbox and of a place for the acknowledgement, and spoils
        // one of them.
        std::function<void(const fs::path& inbox, const fs::path& ack)> plant;
        const char* domain;
        std::int64_t code;
    } cases[] = {
        {"ack of schema 3", [&](auto&, auto& a) { put(a, ackText); }, LinkError::ackSchemaDomain, 3},
        {"corrupt ack", [](auto&, auto& a) { put(a, "{"); }, LinkError::decodingDomain, LinkError::dataCorrupted},
        {"ack without updatedAt", [](auto&, auto& a) { put(a, R"({"schema":1,"senders":{}})"); },
         LinkError::decodingDomain, LinkError::keyNotFound},
        {"empty inbox file", [](auto& i, auto&) { put(i, ""); }, LinkError::decodingDomain, LinkError::dataCorrupted},
        {"inbox without commands", [](auto& i, auto&) { put(i, R"({"schema":1})"); }, LinkError::decodingDomain,
         LinkError::keyNotFound},
        {"inbox is a link",
         [](auto& i, auto&) {
             // The target of the link is a valid inbox, so it is the link itself that is refused.
             // ELOOP is what open gives when told not to follow a symbolic link.
             fs::rename(i, i.string() + ".real");
             fs::create_symlink(i.string() + ".real", i);
         },
         LinkError::posixDomain, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty tree, or the document planted by the previous one would
        // fail this one too.
        fs::remove_all(paths.versionRoot());
        writeInbox({show(1)});
        fs::create_directories(paths.acks());
        c.plant(paths.inbox(AppID::vexa), paths.ack(AppID::vexa));
        const auto error = thrownBy([&] { pass(); });
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), c.code);
        // The failure has to come before the handler is called: without a readable acknowledgement
        // there is no telling which commands already ran.
        EXPECT_TRUE(ran.empty());
    }
}

TEST_F(InboxProcessorTest, AFailedAcknowledgementRunsTheCommandsAgainNextPass) {
    writeInbox({show(1), show(2)});
    {
        // Sixteen bytes cannot hold an acknowledgement, so its write fails after both commands
        // have run. The inner scope restores the limit before the next pass has to write.
        FileSizeLimit limit(16);
        const auto error = thrownBy([&] { pass(100.0); });
        EXPECT_EQ(error.code(), EFBIG);
    }
    EXPECT_EQ(ranSeqs(), (std::vector<std::uint64_t>{1, 2}));
    // The failed write leaves no partial file under the final name.
    EXPECT_FALSE(fs::exists(paths.ack(AppID::vexa)));

    ran.clear();
    // Commands run before they are acknowledged, so a failure in between repeats them, and a
    // handler has to bear the same command twice. Both passes together make four runs, well within
    // the allowance.
    EXPECT_EQ(pass(100.1).processed, 2);
    EXPECT_EQ(ranSeqs(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(ack().senders.at("ferrow").seq, 2u);
}

TEST_F(InboxProcessorTest, AnInboxTooLargeToReadIsAnsweredBeforeItGoesAndNumbersGoOnAboveIt) {
    // Ferrow's 1 to 3 are done, so its 4 to 6 and prisel's 1 and 2 are the five unrun commands
    // expected below.
    writeAck(AckDocument{1, earlier, {{"ferrow", SenderAck{3, earlier, okResults(1, 3)}}}});
    // Commands of two senders that never ran, in an inbox grown past the limit by a later key.
    std::string text = R"({"commands":[)";
    for (std::uint64_t seq = 1; seq <= 6; ++seq) text += LinkJSON::encoder().encode(show(seq)) + ",";
    text += LinkJSON::encoder().encode(show(1, AppID::prisel)) + "," +
            LinkJSON::encoder().encode(show(2, AppID::prisel)) + R"(],"padding":[)";
    // Pieces of about 100 KiB are added until the text passes the limit. The commands stand before
    // the padding, so they can be recovered without reading the document to its end.
    const std::string piece = "\"" + std::string(100 * 1024, 'x') + "\"";
    while (text.size() <= LinkFile::maximumDocumentSize) text += piece + ",";
    // The 0 follows the last comma and closes the array, so the document is valid JSON and its
    // size is its one flaw.
    text += R"(0],"schema":1})";
    fs::create_directories(paths.inbox(AppID::vexa).parent_path());
    put(paths.inbox(AppID::vexa), text);

    LogCapture log;
    EXPECT_EQ(pass(), (ProcessingReport{.wroteAck = true, .refused = 5}));
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(fs::exists(paths.inbox(AppID::vexa)));
    auto ferrow = okResults(1, 3);
    // The earlier results stay, and the refused numbers are added behind them as "ignored".
    for (std::uint64_t seq = 4; seq <= 6; ++seq) ferrow.push_back({seq, "ignored"});
    EXPECT_EQ(ack(), (AckDocument{1,
                                  now,
                                  {{"ferrow", SenderAck{6, now, ferrow}},
                                   {"prisel", SenderAck{2, now, {{1, "ignored"}, {2, "ignored"}}}}}}));
    const auto lines = log.messages(LinkLog::inboxCategory);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("recording 5 unrun commands of 2 senders as ignored"), std::string::npos) << lines[0];
    // The log line gives counts and sizes, but none of the inbox's content.
    EXPECT_EQ(lines[0].find("xxx"), std::string::npos);

    // Each sender's next command gets the next number, and runs.
    const auto send = [&](const AppID& from) {
        return CommandSender::send(paths, from, AppID::vexa, Operation::openPanel("mbi-cpu"), center).seq;
    };
    // The inbox is gone, so the numbering goes on from the acknowledgements: 6 gives 7 and 2 gives
    // 3. Starting again at 1 would produce numbers that count as done.
    EXPECT_EQ(send(AppID::ferrow), 7u);
    EXPECT_EQ(send(AppID::prisel), 3u);
    EXPECT_EQ(pass(101.0).processed, 2);
    // Prisel's 3 runs before ferrow's 7, although it was sent after it.
    EXPECT_EQ(ranSeqs(), (std::vector<std::uint64_t>{3, 7}));
}

TEST_F(InboxProcessorTest, ABusySendersLockLeavesTheTooLargeInboxToALaterPass) {
    // Each call opens the file anew. A flock lock belongs to that one opening, so it conflicts
    // with others even inside the same process.
    const auto lockFile = [&] {
        return ::open(paths.inboxLock(AppID::vexa).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    };
    const struct {
        const char* holder;
        // Takes the lock and returns what gives it back.
        std::function<std::function<void()>()> hold;
    } cases[] = {
        {"another open file of this process",
         [&]() -> std::function<void()> {
             const int fd = lockFile();
             EXPECT_EQ(::flock(fd, LOCK_EX), 0);
             // Closing the descriptor gives the lock back.
             return [fd] { ::close(fd); };
         }},
        {"another process",
         [&]() -> std::function<void()> {
             // Two pipes: through ready the child tells that it has the lock, and closing release
             // tells the child to let go.
             int ready[2], release[2];
             EXPECT_EQ(::pipe(ready), 0);
             EXPECT_EQ(::pipe(release), 0);
             const pid_t child = ::fork();
             // The child closes its own copy of the writing end first; while that stayed open, its
             // read would not see the end when the parent closes its copy. It leaves through
             // _exit, so the test program's cleanup does not run a second time.
             if (child == 0) {
                 ::close(release[1]);
                 const int fd = lockFile();
                 char byte = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
                 if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
                 // Holds it until told, or until the test goes.
                 if (::read(release[0], &byte, 1) < 0) ::_exit(1);
                 ::_exit(0);
             }
             char byte = 0;
             // Waits for the child's answer, so that the lock is surely taken before the pass
             // starts.
             EXPECT_EQ(::read(ready[0], &byte, 1), 1);
             EXPECT_EQ(byte, 'y');
             ::close(ready[0]);
             ::close(ready[1]);
             ::close(release[0]);
             // Closing the pipe ends the child's read, and its exit frees the lock. Waiting for
             // that exit makes sure the next pass finds the lock free.
             return [child, out = release[1]] {
                 ::close(out);
                 int status = 0;
                 ::waitpid(child, &status, 0);
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        // This also removes the previous case's acknowledgement, under which command 1 would
        // already count as done.
        fs::remove_all(paths.versionRoot());
        writeInbox({show(1)});
        fs::resize_file(paths.inbox(AppID::vexa), LinkFile::maximumDocumentSize + 1);
        const auto giveBack = c.hold();
        // The pass does not wait for the holder: it leaves the inbox as it is, for later.
        EXPECT_EQ(pass(), (ProcessingReport{.unfinished = true}));
        EXPECT_TRUE(fs::exists(paths.inbox(AppID::vexa)));
        // Nothing may be acknowledged while the inbox stays, or the commands in it would be
        // answered before they were dealt with.
        EXPECT_FALSE(fs::exists(paths.ack(AppID::vexa)));
        giveBack();
        // The same inbox is now refused with its one command, so the unfinished pass lost nothing.
        EXPECT_EQ(pass().refused, 1);
        EXPECT_FALSE(fs::exists(paths.inbox(AppID::vexa)));
    }
}

TEST_F(InboxProcessorTest, AStopEndsThePassBetweenCommandsAndWhatRanIsAcknowledged) {
    writeInbox({show(1), show(2), show(3), show(4), show(5)});
    // The stop condition looks at how many commands ran, so the pass ends once that count is
    // reached. With 2, commands 1 and 2 run and 3 to 5 remain.
    const auto stopAfter = [&](std::size_t count) {
        return processor.process(
            now, 100.0,
            [&](const Command& command) {
                ran.push_back(command);
                return "ok";
            },
            [&] { return ran.size() >= count; });
    };
    EXPECT_EQ(stopAfter(2), (ProcessingReport{.processed = 2, .wroteAck = true, .unfinished = true}));
    // The acknowledgement ends at the last command that ran, so the next pass takes up exactly at
    // 3.
    EXPECT_EQ(ack().senders.at("ferrow"), (SenderAck{2, now, okResults(1, 2)}));
    ran.clear();
    EXPECT_EQ(pass(101.0).processed, 3);
    EXPECT_EQ(ranSeqs(), (std::vector<std::uint64_t>{3, 4, 5}));

    // A stop asked while a too-large inbox is read leaves it whole, for a later pass.
    writeInbox({show(6)});
    fs::resize_file(paths.inbox(AppID::vexa), LinkFile::maximumDocumentSize + 1);
    // With a count of 0 the stop holds from the start, so the oversized inbox is neither answered
    // nor removed.
    EXPECT_EQ(stopAfter(0), (ProcessingReport{.unfinished = true}));
    EXPECT_TRUE(fs::exists(paths.inbox(AppID::vexa)));
}
