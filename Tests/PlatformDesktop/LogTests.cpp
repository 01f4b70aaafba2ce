/*
 * Covers the path of a log message from its format string to its destination. Logger::render fills
 * in the arguments and withholds those not marked public, and a Logger passes the result as a
 * LogEntry to the installed sink. JournalLogSink then turns an entry into journal fields, or into
 * one line of text when the journal cannot be reached.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Tests/Support/RecordingLogSink.h"
#include "Vexa/Platform/Linux/JournalLogSink.h"
#include "Vexa/Platform/Log.h"

using namespace vexa;

TEST(Log, PrivateArgumentsAreWithheld) {
    struct Case {
        const char* format;
        std::vector<std::string_view> arguments;
        const char* message;
    };
    // A plain %s counts as private. A placeholder without an argument becomes <missing>, and
    // arguments left over are dropped. A withheld argument still uses up its place: in the third
    // case "13" goes to the second placeholder.
    const Case cases[] = {
        {"Could not post: %{public}s", {"denied"}, "Could not post: denied"},
        {"path %s", {"/home/ana"}, "path <private>"},
        {"path %{private}s, code %{public}s", {"/home/ana", "13"}, "path <private>, code 13"},
        {"100%% sure: %{public}s", {"yes"}, "100% sure: yes"},
        {"%{public}s and %{public}s", {"one"}, "one and <missing>"},
        {"nothing to insert", {"ignored"}, "nothing to insert"},
        {"a lone % stays", {}, "a lone % stays"},
    };
    for (const Case& c : cases) {
        std::string rendered;
        // A braced list has its length fixed in the source, so each number of arguments needs its
        // own call. The last branch passes exactly two; a case with three would need another
        // branch.
        switch (c.arguments.size()) {
            case 0: rendered = Logger::render(c.format, {}); break;
            case 1: rendered = Logger::render(c.format, {c.arguments[0]}); break;
            default: rendered = Logger::render(c.format, {c.arguments[0], c.arguments[1]}); break;
        }
        EXPECT_EQ(rendered, c.message) << c.format;
    }

    vexa::testing::ScopedLogRecording log;
    Logger("vaz.uvarudorerur.vexa", "Link").error("Could not write %s: %{public}s", std::string("/home/ana"), "full");
    EXPECT_EQ(
        log.entries(),
        (std::vector<LogEntry>{{LogLevel::error, "vaz.uvarudorerur.vexa", "Link", "Could not write <private>: full"}}));
}

TEST(JournalLogSink, SendsSubsystemAndCategoryAsFieldsAndFallsBackToALine) {
    const LogEntry entry{LogLevel::error, "vaz.uvarudorerur.vexa", "SmartReveal", "Could not post: denied"};
    std::vector<std::vector<std::string>> sent;
    std::vector<std::string> lines;
    int result = 0;
    // The first function stores the fields and then, after the comma, returns `result`. It reads
    // `result` by reference, so the test can make the journal fail later without building a new
    // sink.
    JournalLogSink sink([&](const std::vector<std::string>& fields) { return sent.push_back(fields), result; },
                        [&](std::string_view line) { lines.emplace_back(line); });

    sink.write(entry);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<std::string>{"MESSAGE=Could not post: denied", "PRIORITY=3",
                                                 "SUBSYSTEM=vaz.uvarudorerur.vexa", "CATEGORY=SmartReveal"}));
    EXPECT_TRUE(lines.empty());

    result = -2;  // no journal socket
    sink.write(entry);
    EXPECT_EQ(lines, (std::vector<std::string>{"vaz.uvarudorerur.vexa [SmartReveal] error: Could not post: denied"}));

    const std::pair<LogLevel, const char*> priorities[] = {
        {LogLevel::debug, "PRIORITY=7"}, {LogLevel::info, "PRIORITY=6"},  {LogLevel::notice, "PRIORITY=5"},
        {LogLevel::error, "PRIORITY=3"}, {LogLevel::fault, "PRIORITY=2"},
    };
    for (const auto& [level, priority] : priorities) {
        // Index 1 is the PRIORITY field, as in the full list checked above. The numbers are
        // syslog's, where a lower one is more serious.
        EXPECT_EQ(JournalLogSink::fields(LogEntry{level, "s", "c", "m"})[1], priority);
    }
}

TEST(JournalLogSink, WithoutAJournalEveryLineGoesToStandardError) {
    struct stat info {};
    // With a real journal socket the entries would be delivered there and no line would be written
    // to standard error.
    if (::stat(JournalLogSink::journalSocket, &info) == 0) GTEST_SKIP() << "a journal runs on this machine";
    // The journal library itself answers success here, having dropped the entry.
    EXPECT_LT(JournalLogSink::sendToJournal({"MESSAGE=journal sink check"}), 0);
    ::testing::internal::CaptureStderr();
    JournalLogSink().write(LogEntry{LogLevel::debug, "vaz.uvarudorerur.vexa", "Tests", "journal sink check"});
    JournalLogSink().write(LogEntry{LogLevel::error, "vaz.uvarudorerur.vexa", "link", "Inbox failed: full"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vaz.uvarudorerur.vexa [Tests] debug: journal sink check\n"
              "vaz.uvarudorerur.vexa [link] error: Inbox failed: full\n");
}
