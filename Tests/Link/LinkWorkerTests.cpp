/*
 * Drives a LinkWorker step by step: tests plant presence, subscription and inbox documents on
 * disk, move the clock, timer and queue by hand, then read back the files, posted notifications,
 * log lines and recorded callbacks. The fixture's start() creates the worker and installs the
 * callbacks that fill handled and scans, so it comes before any use of the worker. Calling
 * process() or refreshSubscriptions() directly runs the work at once, while a notification has to
 * pass the timer and then the queue. The subscription rules run as a table with a new harness for
 * each case, and the log's length bound is tested without a worker.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OstrelLink/CommandSender.h"
#include "OstrelLink/LinkLog.h"
#include "Packages/OstrelLink/Tests/FileSizeLimit.h"
#include "Tests/Link/LinkHarness.h"
#include "Tests/Support/RecordingLogSink.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;
using namespace ostrellink;
using namespace std::chrono_literals;

Date at(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }

// The date doubles as a marker: reading updatedAt back tells which publish reached the disk.
VexaItemsDocument itemsBuiltAt(std::int64_t seconds) { return VexaItemsDocument{1, at(seconds), {}}; }

// As with the items, ts marks which write is the one on disk.
VexaLiveDocument liveAt(double ts) { return VexaLiveDocument{1, ts, {}}; }

// Keeps only the app's own link lines of one level, in the order recorded. What the OstrelLink
// library logs is captured separately, with LogCapture.
std::vector<std::string> messages(const ScopedLogRecording& log, LogLevel level) {
    std::vector<std::string> out;
    for (const auto& entry : log.entries()) {
        if (entry.level == level && entry.subsystem == "vaz.uvarudorerur.vexa" && entry.category == "link") {
            out.push_back(entry.message);
        }
    }
    return out;
}

class LinkWorkerTest : public ::testing::Test, public LinkHarness {
protected:
    // Runs the first scan before it returns, so documents meant for that scan must be on disk
    // already. The command callback reads duringCommand and handlerResult at each call, so a test
    // may set them after start().
    void start(std::optional<std::string> version = "1.4.2") {
        worker = std::make_shared<LinkWorker>(environment(std::move(version)));
        worker->start(
            [this](const Command& command) {
                handled.push_back(command);
                if (duringCommand) duringCommand();
                return handlerResult;
            },
            [this](std::optional<Date> expiry) { scans.push_back(expiry); });
    }

    // Empty when no live document can be read, so comparing it with a number fails the expectation
    // instead of dereferencing nothing.
    std::optional<double> liveTs() const {
        const auto live = read<VexaLiveDocument>(paths().vexaLive());
        return live ? std::optional(live->ts) : std::nullopt;
    }

    /// A sibling's notification, and the coalescing window that lets it through.
    void wake(const std::string& sender = "ferrow") {
        // This only gets a pass queued; nothing runs until the test calls queue->runUntilIdle().
        center->deliver(sender);
        timer->advance(0.02);
    }

    // Declared before the worker, so it is destroyed after the fixture's reference to the worker
    // is dropped.
    ScopedLogRecording log;
    std::shared_ptr<LinkWorker> worker;
    std::vector<Command> handled;
    // One entry for each reported scan, the one made by start() included; an empty entry means no
    // valid subscriber was found.
    std::vector<std::optional<Date>> scans;
    std::string handlerResult = "ok";
    // Runs inside the command callback, after the command is recorded, which lets a test act in
    // the middle of a pass.
    std::function<void()> duringCommand;
};

TEST_F(LinkWorkerTest, StartAnnouncesTheAppScansOnceAndClearsAbandonedTemporaryFiles) {
    const fs::path apps = paths().apps();
    fs::create_directories(apps);
    // Both names have the same shape, so age alone decides which file goes: the first is set back
    // ten minutes below, the second was just written.
    const fs::path abandoned = apps / ".ostrellink-0F2A4C5E-1B3D-4E6F-8A9B-0C1D2E3F4A5B.tmp";
    const fs::path recent = apps / ".ostrellink-1F2A4C5E-1B3D-4E6F-8A9B-0C1D2E3F4A5B.tmp";
    ostrellink::testing::put(abandoned, "{");
    ostrellink::testing::put(recent, "{");
    fs::last_write_time(abandoned, fs::file_time_type::clock::now() - 10min);

    start();

    const auto presence = read<AppPresence>(paths().presence(AppID::vexa));
    ASSERT_TRUE(presence);
    // The clock has not moved since start(), so the heartbeat's time can be compared exactly along
    // with the rest of the document.
    EXPECT_EQ(*presence, (AppPresence{1,
                                      AppID::vexa,
                                      "1.4.2",
                                      {"items", "live", "inbox.setVisible", "inbox.setVisibilityOwner",
                                       "inbox.openPanel", "ferrow.visibilityOverride"},
                                      clock->now(),
                                      4321}));
    EXPECT_EQ(scans, (std::vector<std::optional<Date>>{std::nullopt}));  // no subscriptions folder
    EXPECT_EQ(posts(), 0u);                                              // never after a heartbeat
    EXPECT_EQ(center->observerCount(), 1u);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_EQ(messages(log, LogLevel::info),
              std::vector<std::string>{"Root " + root.path().string() + " kind=override: OSTRELLINK_ROOT"});
}

TEST_F(LinkWorkerTest, WithoutAVersionFromTheBuildPublishesTheFallbackVersion) {
    start(std::nullopt);
    EXPECT_EQ(read<AppPresence>(paths().presence(AppID::vexa))->version, "0.0.1");
}

TEST_F(LinkWorkerTest, ItemsAreWrittenOnlyForANewerRevisionAndAFailedWriteConsumesItsRevision) {
    start();
    const auto written = [&] { return read<VexaItemsDocument>(paths().vexaItems())->updatedAt; };

    worker->publish(itemsBuiltAt(7), 7);
    EXPECT_EQ(written(), at(7));
    // Revision 5 is older and the next 7 is a repeat, so neither is written. The repeat carries
    // the date 70, which shows that the revision decides and not the document's own time.
    worker->publish(itemsBuiltAt(5), 5);
    worker->publish(itemsBuiltAt(70), 7);
    EXPECT_EQ(written(), at(7));
    EXPECT_EQ(posts(), 1u);

    // A disk that takes no more: the write fails, and the reason is shown (it names our own
    // files and the system's error, nothing of the user's).
    {
        // The items document is longer than 16 bytes, so its write fails while the limit is in
        // force, which is until the end of this block.
        ostrellink::testing::FileSizeLimit limit(16);
        worker->publish(itemsBuiltAt(9), 9);
    }
    const auto itemsErrors = messages(log, LogLevel::error);
    ASSERT_EQ(itemsErrors.size(), 1u);
    EXPECT_TRUE(itemsErrors[0].starts_with("Items publish failed: ")) << itemsErrors[0];
    EXPECT_EQ(itemsErrors[0].find("<private>"), std::string::npos) << itemsErrors[0];
    EXPECT_EQ(posts(), 1u);

    // The disk has room again, but revision 9 was used up by the failed attempt, so the file still
    // shows 7. It takes a higher revision, 10, to write again.
    worker->publish(itemsBuiltAt(9), 9);
    EXPECT_EQ(written(), at(7));
    worker->publish(itemsBuiltAt(10), 10);
    EXPECT_EQ(written(), at(10));
    // One notification each for revisions 7 and 10; the skipped and failed publishes announced
    // nothing.
    EXPECT_EQ(center->posted(), (std::vector<std::string>{"vexa", "vexa"}));
}

TEST_F(LinkWorkerTest, LiveWritesAreThrottledToOneASecondAndOnlyWhileTheSubscriptionLasts) {
    presence("ferrow", 10);
    subscription("ferrow");
    start();
    // A subscription lasts until its subscriber's heartbeat is 90 s old: with a heartbeat 10 s
    // old, 90 - 10 = 80 s remain.
    ASSERT_EQ(scans.back(), clock->now() + 80s);

    worker->publishLive(liveAt(1));
    EXPECT_EQ(liveTs(), 1);
    // 0.4 s after the first write the second document is dropped, not kept for later. Another 0.6
    // s completes the second, and the third document is written.
    clock->advance(0.4);
    worker->publishLive(liveAt(2));
    EXPECT_EQ(liveTs(), 1);
    clock->advance(0.6);
    worker->publishLive(liveAt(3));
    EXPECT_EQ(liveTs(), 3);
    EXPECT_EQ(posts(), 2u);

    // A folder in the document's place cannot be replaced; the throttle stays put.
    fs::remove(paths().vexaLive());
    // The child folder keeps the directory from being empty. Replacing a directory with a file
    // fails with EISDIR, which is the 21 in the expected message.
    fs::create_directories(paths().vexaLive() / "in-the-way");
    clock->advance(1);
    worker->publishLive(liveAt(4));
    const auto liveErrors = messages(log, LogLevel::error);
    ASSERT_EQ(liveErrors.size(), 1u);
    EXPECT_TRUE(liveErrors[0].starts_with("Live publish failed: POSIX 21: ")) << liveErrors[0];
    fs::remove_all(paths().vexaLive());
    // The clock has not moved since the failed write. If a failure counted as a write, the
    // throttle would drop this document.
    worker->publishLive(liveAt(5));
    EXPECT_EQ(liveTs(), 5);

    // Once the expiry has passed nothing is written, whatever the throttle says.
    clock->setNow(*worker->subscriptionExpiry());
    // Five seconds past the expiry the throttle would allow a write, so only the expiry can be
    // what holds this one back.
    clock->advance(5);
    worker->publishLive(liveAt(6));
    EXPECT_EQ(liveTs(), 5);
    // The writes of 1, 3 and 5 each posted once; the throttled, failed and expired ones did not.
    EXPECT_EQ(posts(), 3u);
}

TEST_F(LinkWorkerTest, WithoutASubscriptionNoLiveDocumentIsWritten) {
    start();
    worker->publishLive(liveAt(1));
    EXPECT_FALSE(fs::exists(paths().vexaLive()));
    EXPECT_EQ(posts(), 0u);
}

// Unless a case is about the heartbeat's age or about several subscribers, it breaks one condition
// of an otherwise valid subscription, so a wrong result points at that rule.
TEST(LinkWorkerSubscriptions, EachRuleOfASubscriptionEntry) {
    struct Case {
        const char* what;
        std::function<void(LinkHarness&)> setUp;
        // Empty when the entry must not count as a subscription at all.
        std::optional<double> expiresIn;  // seconds from now
    };
    const std::vector<Case> cases = {
        {"fresh heartbeat 89 s old",
         [](LinkHarness& h) {
             // 90 - 89 leaves one second.
             h.presence("ferrow", 89);
             h.subscription("ferrow");
         },
         1},
        {"heartbeat exactly 90 s old",
         [](LinkHarness& h) {
             // The limit is exclusive: at exactly 90 s the subscription has already ended.
             h.presence("ferrow", 90);
             h.subscription("ferrow");
         },
         std::nullopt},
        {"heartbeat 5 s in the future",
         [](LinkHarness& h) {
             // A negative age puts the heartbeat after the current time. Such a presence is
             // refused, not treated as especially fresh.
             h.presence("ferrow", -5);
             h.subscription("ferrow");
         },
         std::nullopt},
        {"file named for another app",
         [](LinkHarness& h) {
             // Presence and subscription agree on vintry and are valid in themselves; only the
             // file name says ferrow.
             h.presence("vintry", 1);
             h.subscription("vintry", true, {"vexa.live"}, 1, "ferrow.json");
         },
         std::nullopt},
        {"inactive",
         [](LinkHarness& h) {
             h.presence("ferrow", 1);
             h.subscription("ferrow", false);
         },
         std::nullopt},
        {"topic in another letter case",
         [](LinkHarness& h) {
             h.presence("ferrow", 1);
             h.subscription("ferrow", true, {"Vexa.Live"});
         },
         std::nullopt},
        {"another subscription schema",
         [](LinkHarness& h) {
             h.presence("ferrow", 1);
             h.subscription("ferrow", true, {"vexa.live"}, 2);
         },
         std::nullopt},
        {"another presence schema",
         [](LinkHarness& h) {
             h.presence("ferrow", 1, 2);
             h.subscription("ferrow");
         },
         std::nullopt},
        {"presence naming another app",
         [](LinkHarness& h) {
             // The file is ferrow's, but the app named inside it is prisel.
             h.presence("ferrow", 1, 1, "prisel");
             h.subscription("ferrow");
         },
         std::nullopt},
        {"no presence", [](LinkHarness& h) { h.subscription("ferrow"); }, std::nullopt},
        {"not a .json file",
         [](LinkHarness& h) {
             h.presence("ferrow", 1);
             h.subscription("ferrow", true, {"vexa.live"}, 1, "ferrow.json.bak");
         },
         std::nullopt},
        {"a symbolic link to a valid subscription",
         [](LinkHarness& h) {
             h.presence("ferrow", 1);
             // The target has no .json ending and so does not count by itself. Only the link has a
             // proper name, and it is not followed.
             h.subscription("ferrow", true, {"vexa.live"}, 1, "elsewhere");
             fs::create_symlink(h.paths().subscriptions() / "elsewhere", h.paths().subscriptions() / "ferrow.json");
         },
         std::nullopt},
        {"the later of two valid subscribers",
         [](LinkHarness& h) {
             // ferrow would last 90 - 60 = 30 s and prisel 90 - 20 = 70 s; the later end wins. The
             // extra topic in prisel's list does no harm.
             h.presence("ferrow", 60);
             h.subscription("ferrow");
             h.presence("prisel", 20);
             h.subscription("prisel", true, {"other", "vexa.live"});
         },
         70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkHarness h;
        c.setUp(h);
        auto worker = std::make_shared<LinkWorker>(h.environment());
        std::vector<std::optional<Date>> scans;
        worker->start([](const Command&) { return std::string("ok"); },
                      [&](std::optional<Date> expiry) { scans.push_back(expiry); });
        std::optional<Date> expected;
        if (c.expiresIn) expected = h.clock->now() + std::chrono::seconds(static_cast<int>(*c.expiresIn));
        // Exactly one report comes from start(), even when nothing valid was found, and the getter
        // agrees with it.
        EXPECT_EQ(scans, std::vector<std::optional<Date>>{expected});
        EXPECT_EQ(worker->subscriptionExpiry(), expected);
    }
}

TEST_F(LinkWorkerTest, EveryScanReportsEvenWhenNothingChanged) {
    start();
    worker->refreshSubscriptions();
    worker->process();
    // One report each from start(), the refresh and the pass, although all three found no
    // subscriber.
    EXPECT_EQ(scans.size(), 3u);
}

TEST_F(LinkWorkerTest, AnInboxPassRunsEachCommandOnceThroughTheMainThreadAndAnnouncesTheAcknowledgement) {
    start();
    CommandSender::send(paths(), AppID::ferrow, AppID::vexa, Operation::setVisible("mbi-a", false), *center);
    CommandSender::send(paths(), AppID::vintry, AppID::vexa, Operation::openPanel("mbi-a"), *center);
    handlerResult = "ignored";
    // Counted after the two sends, so that only what the pass itself posts is added.
    const auto before = posts();

    worker->process();
    EXPECT_EQ(handled.size(), 2u);
    // Each command makes its own call to the main thread, yet both acknowledgements are announced
    // by a single notification.
    EXPECT_EQ(gate->calls, 2);
    EXPECT_EQ(result("ferrow", 1), "ignored");
    EXPECT_EQ(result("vintry", 1), "ignored");
    EXPECT_EQ(center->posted().size(), before + 1);
    EXPECT_EQ(center->posted().back(), "vexa");

    // Nothing new: no acknowledgement, no notification, nothing logged.
    worker->process();
    EXPECT_EQ(handled.size(), 2u);
    EXPECT_EQ(center->posted().size(), before + 1);
    EXPECT_TRUE(messages(log, LogLevel::error).empty());
}

TEST_F(LinkWorkerTest, AReleasedGateAnswersStopped) {
    start();
    CommandSender::send(paths(), AppID::ferrow, AppID::vexa, Operation::setVisible("mbi-a", false), *center);
    // The handler can no longer be reached, but the command is still acknowledged, so its sender
    // gets an answer.
    gate->release();
    worker->process();
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(result("ferrow", 1), "error:stopped");
}

TEST_F(LinkWorkerTest, PassProblemsAreLogged) {
    start();
    // No CommandSender runs in this test, so the folders are made by hand before the files are put
    // there.
    fs::create_directories(paths().inbox(AppID::vexa).parent_path());
    fs::create_directories(paths().acks());
    ostrellink::testing::put(paths().inbox(AppID::vexa),
                             R"({"schema":1,"commands":[{"seq":1,"from":"ferrow","op":"openPanel","item":"mbi-a"},)"
                             R"({"seq":"two","from":"ferrow"}]})");
    worker->process();
    // Only the entry whose seq is a string is counted; the valid command beside it does not appear
    // in the line.
    EXPECT_EQ(messages(log, LogLevel::error), std::vector<std::string>{"Inbox skipped=1 rateDropped=0"});

    // Replaces the worker's own acknowledgement file with one of a schema it does not support,
    // which makes the whole next pass fail.
    ostrellink::testing::put(paths().ack(AppID::vexa),
                             R"({"schema":2,"updatedAt":"2025-03-01T12:34:56Z","senders":{}})");
    worker->process();
    // The recording is cumulative: the first line comes from the earlier pass, and the failing
    // pass adds only its own.
    EXPECT_EQ(
        messages(log, LogLevel::error),
        (std::vector<std::string>{"Inbox skipped=1 rateDropped=0",
                                  "Inbox failed: OstrelLink.ackSchema 2: acknowledgement schema 2 is not supported"}));
}

TEST_F(LinkWorkerTest, ABurstOfNotificationsQueuesAtMostOneFurtherPass) {
    start();
    // Each pass scans once, so the scans beyond the one made by start() count the passes.
    const auto passes = [&] { return scans.size() - 1; };

    wake();
    wake();
    wake("prisel");
    EXPECT_EQ(queue->pendingCount(), 1u);
    wake("vexa");  // the app's own notifications never wake it
    EXPECT_EQ(queue->pendingCount(), 1u);

    queue->runUntilIdle();
    EXPECT_EQ(passes(), 1u);
    // The queued pass has run, so a notification can queue another one.
    wake();
    EXPECT_EQ(queue->pendingCount(), 1u);
    queue->runUntilIdle();
    EXPECT_EQ(passes(), 2u);

    // Notifications that arrive during a pass queue exactly one more.
    CommandSender::send(paths(), AppID::ferrow, AppID::vexa, Operation::openPanel("mbi-a"), *center);
    // The running pass no longer counts as pending, so the first wake queues a further pass and
    // the second finds it already waiting.
    duringCommand = [&] {
        wake();
        wake();
    };
    // Lets the notification posted by the send through the coalescing window. Two passes were made
    // before; this one and the one asked for during it bring the total to 4, and the second does
    // not run the command again.
    timer->advance(0.02);
    queue->runUntilIdle();  // the pass the send asked for, and the one asked for during it
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(passes(), 4u);
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(LinkWorkerTest, AStoppedWorkerDoesNothingAndKeepsItsLastRevisionWhenStartedAgain) {
    start();
    worker->publish(itemsBuiltAt(3), 3);
    worker->stop();
    EXPECT_EQ(center->observerCount(), 0u);
    EXPECT_FALSE(worker->paths());

    // With the files gone, any write by the stopped worker would show as a file that is back.
    fs::remove(paths().vexaItems());
    fs::remove(paths().presence(AppID::vexa));
    CommandSender::send(paths(), AppID::ferrow, AppID::vexa, Operation::openPanel("mbi-a"), *center);
    worker->heartbeat();
    worker->publish(itemsBuiltAt(4), 4);
    worker->process();
    worker->refreshSubscriptions();
    EXPECT_FALSE(fs::exists(paths().presence(AppID::vexa)));
    EXPECT_FALSE(fs::exists(paths().vexaItems()));
    EXPECT_TRUE(handled.empty());
    // Still only the scan made by start(): neither the pass nor the refresh reported one.
    EXPECT_EQ(scans.size(), 1u);

    worker->start([](const Command&) { return std::string("ok"); }, [](std::optional<Date>) {});
    // Revision 3 was written before the stop and is remembered across it, so the missing file is
    // not restored.
    worker->publish(itemsBuiltAt(3), 3);
    EXPECT_FALSE(fs::exists(paths().vexaItems()));
    // Revision 4 was offered while the worker was stopped, which did not use it up, so it is
    // written now.
    worker->publish(itemsBuiltAt(4), 4);
    EXPECT_TRUE(fs::exists(paths().vexaItems()));
}

// Bytes this process has read through read() and its kin so far.
std::uint64_t bytesRead() {
    // Linux keeps this file as lines of a name with a colon and a number. rchar counts the bytes
    // that read calls returned, whether or not they came from the page cache.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    // Without the counter both readings are 0, and the test's lower bound on the first scan fails
    // instead of passing by accident.
    return 0;
}

// An inbox that is not a document carries whatever its writer put there; none of it reaches the
// log, no line passes the bound, and an inbox that stays as it is is reported once however often
// passes run over it. Another version of it is news again.
TEST_F(LinkWorkerTest, AnInvalidInboxIsLoggedOnceBoundedAndWithoutItsBytes) {
    const std::string marker = "MARKER-5c1e-do-not-log";
    const std::string padding(20000, 'x');
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not JSON", marker + padding},
        {"a string cut short", R"({"schema":1,"commands":[{"seq":1,"from":")" + marker + padding},
        {"a bad token after the marker", R"({"schema":1,"commands":[")" + marker + R"(" )" + marker + padding},
        {"a schema that is a marker", R"({"schema":")" + marker + padding + R"(","commands":[]})"},
    };
    start();
    fs::create_directories(paths().inbox(AppID::vexa).parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ostrellink::testing::LogCapture libraryLog;
        // Gathers the app's error lines and the library's lines of both categories, so a failure
        // reported in both places would count twice.
        const auto lines = [&] {
            std::vector<std::string> all = messages(log, LogLevel::error);
            for (const auto& line : libraryLog.messages(LinkLog::inboxCategory)) all.push_back(line);
            for (const auto& line : libraryLog.messages(LinkLog::linkCategory)) all.push_back(line);
            return all;
        };
        // The app's recording spans all the cases, so each case measures only what it adds.
        const auto before = lines().size();
        ostrellink::testing::put(paths().inbox(AppID::vexa), c.bytes);
        for (int pass = 0; pass < 3; ++pass) worker->process();
        const auto after = lines();
        EXPECT_EQ(after.size(), before + 1);
        for (const auto& line : after) {
            EXPECT_EQ(line.find("MARKER"), std::string::npos) << line.substr(0, 200);
            EXPECT_LE(line.size(), LinkLog::maximumMessageLength);
        }

        // The same failure of another version of the inbox.
        ostrellink::testing::put(paths().inbox(AppID::vexa), c.bytes + " ");
        worker->process();
        worker->process();
        EXPECT_EQ(lines().size(), before + 2);
    }
}

// However long a message grows, a line carries at most the bound, cut where a character starts.
TEST(LinkLogBound, LongMessagesAreCutAtACharacter) {
    ostrellink::testing::LogCapture capture;
    const std::string long_(3 * LinkLog::maximumMessageLength, 'a');
    // Each é takes two bytes, so the text is the bound - 4 + 6 bytes long, two over the bound.
    const std::string accented = std::string(LinkLog::maximumMessageLength - 4, 'a') + "\u00e9\u00e9\u00e9";
    LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error, long_);
    LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error, accented);
    LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error, "short");
    const auto lines = capture.messages(LinkLog::linkCategory);
    ASSERT_EQ(lines.size(), 3u);
    // The ellipsis takes three bytes in UTF-8, so the bound - 3 letters and the ellipsis fill the
    // line exactly.
    EXPECT_EQ(lines[0], std::string(LinkLog::maximumMessageLength - 3, 'a') + "\u2026");
    // The cut falls before the first "é": its two bytes do not both fit with the ellipsis.
    EXPECT_EQ(lines[1], std::string(LinkLog::maximumMessageLength - 4, 'a') + "\u2026");
    EXPECT_EQ(lines[2], "short");
}

// A subscription or presence document is read again only once it is another version of its
// file: large planted documents cost one read each, not one every scan or pass, and an honest
// command after them runs as if they were not there. (Planted documents go up to the read limit;
// a few MiB each show the same here at a fraction of the sanitized build's time.)
TEST_F(LinkWorkerTest, UnchangedSubscriptionDocumentsAreNotReadAgain) {
    fs::create_directories(paths().subscriptions());
    const std::size_t planted = 10;
    // Whitespace after a subscription of another app than its file's: cheap to parse, so the
    // reading is what is measured.
    const std::string large =
        R"({"schema":1,"appID":"planted","updatedAt":"2025-03-01T12:34:56Z","topics":["vexa.live"],"active":true})" +
        std::string(2 * 1024 * 1024, ' ');
    for (std::size_t i = 0; i < planted; ++i) {
        ostrellink::testing::put(paths().subscriptions() / ("planted" + std::to_string(i) + ".json"), large);
    }
    // The one valid subscriber among the planted files, so a scan that skipped the rest wrongly
    // would be noticed by its expiry.
    presence("prisel", 10);
    subscription("prisel");

    const auto first = bytesRead();
    start();
    // Shows that the counter sees these reads: ten documents of a little over 2 MiB each are read
    // in the first scan.
    EXPECT_GE(bytesRead() - first, planted * large.size());
    ASSERT_TRUE(worker->subscriptionExpiry());

    const auto second = bytesRead();
    worker->refreshSubscriptions();
    CommandSender::send(paths(), AppID::vintry, AppID::vexa, Operation::openPanel("mbi-a"), *center);
    worker->process();
    EXPECT_EQ(result("vintry", 1), "ok");
    // The limit is half the size of one planted document, so reading even one of them again in the
    // refresh or the pass would exceed it.
    EXPECT_LT(bytesRead() - second, 1024u * 1024);
    EXPECT_TRUE(worker->subscriptionExpiry());

    // A document rewritten in place, its size and time kept, is still the version seen; touched, it
    // is read again.
    const fs::path file = paths().subscription(AppID{"prisel"});
    const auto modified = fs::last_write_time(file);
    const std::string bytes = ostrellink::testing::contents(file);
    std::string inactive = bytes;
    // "null" is as long as "true", so the file's size does not change while the subscription stops
    // being valid.
    inactive.replace(inactive.find("true"), 4, "null");
    {
        // Opening for both reading and writing overwrites the bytes in place, without truncating
        // the file or putting a new one in its place.
        std::ofstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out << inactive;
    }
    // The write moved the modification time, so it is set back; otherwise the file would count as
    // another version.
    fs::last_write_time(file, modified);
    worker->refreshSubscriptions();
    EXPECT_TRUE(worker->subscriptionExpiry());
    // Only the time differs now. The document is read again, and the change made above takes
    // effect.
    fs::last_write_time(file, modified + 1s);
    worker->refreshSubscriptions();
    EXPECT_FALSE(worker->subscriptionExpiry());

    // The presence the same way: a subscriber whose presence file is replaced is read anew.
    ostrellink::testing::put(file, bytes);
    worker->refreshSubscriptions();
    EXPECT_TRUE(worker->subscriptionExpiry());
    // Schema 2 makes the presence invalid while the subscription file stays untouched, so the
    // expiry can only go away if the presence was read again.
    presence("prisel", 10, 2);
    worker->refreshSubscriptions();
    EXPECT_FALSE(worker->subscriptionExpiry());
}

// A stop asked for from another thread ends a scan between two documents; the next start scans
// anew.
TEST_F(LinkWorkerTest, AStopRequestEndsAScanAndTheNextStartScans) {
    start();
    // Written after the first scan, so the worker knows of this subscriber only once a later scan
    // gets through.
    presence("prisel", 10);
    subscription("prisel");
    worker->requestStop();
    worker->refreshSubscriptions();
    worker->heartbeat();
    // The refresh was cut off by the request and reported nothing; the single entry is from
    // start().
    EXPECT_EQ(scans.size(), 1u);
    EXPECT_FALSE(worker->subscriptionExpiry());
    worker->stop();
    worker->clearStopRequest();
    worker->start([](const Command&) { return std::string("ok"); },
                  [this](std::optional<Date> expiry) { scans.push_back(expiry); });
    // The scan of the second start reports again and finds the subscriber that the stopped one did
    // not take in.
    EXPECT_EQ(scans.size(), 2u);
    EXPECT_TRUE(worker->subscriptionExpiry());
}

}  // namespace
}  // namespace vexa::testing
