/*
 * Checks the JSON form of the three documents that apps exchange: the inbox of commands, the
 * acknowledgement and the subscription. Values are built in memory, encoded and compared with
 * exact text, then read back; hand-written texts cover what the encoder would not produce. The
 * inbox has two readers, a lenient one that skips bad commands and counts them, and a strict one
 * that fails on the first. In none of the three does the decoder judge the schema number, so that
 * check falls to the caller.
 */
#include <gtest/gtest.h>

#include "LinkErrorMatch.h"
#include "OstrelLink/AckDocument.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/SubscriptionDocument.h"

using namespace ostrellink;
using namespace ostrellink::testing;

namespace {

const Date at = Date(std::chrono::seconds(1740832496));  // 2025-03-01T12:34:56Z
const char* const atText = "2025-03-01T12:34:56Z";

template <typename T>
std::string encoded(const T& value) {
    return LinkJSON::encoder().encode(value);
}
template <typename T>
T decoded(const std::string& text) {
    return LinkJSON::decoder().decode<T>(text);
}

const std::string show = R"({"seq":1,"from":"ferrow","op":"setVisible","item":"a","visible":true})";
const std::string hide = R"({"seq":2,"from":"ferrow","op":"setVisible","item":"a","visible":false})";

}  // namespace

TEST(InboxDocument, LenientReadingSkipsOnlyTheCommandsThatFail) {
    // In the third row a setVisible without "visible", a null, a string and an array sit between
    // two good commands, which gives 2 read and 4 skipped.
    const struct {
        std::string commands;
        std::size_t read;
        std::int64_t skipped;
    } cases[] = {
        {"[]", 0, 0},
        {"[" + show + ",42," + hide + "]", 2, 1},
        {"[" + show + R"(,{"seq":2,"from":"ferrow","op":"setVisible","item":"a"},null,"x",[],)" + hide + "]", 2, 4},
        {R"([{"seq":5,"from":"vintry","op":"snooze"}])", 1, 0},  // an unknown operation is kept
    };
    for (const auto& c : cases) {
        const auto [inbox, skipped] = InboxDocument::decodeLossy(R"({"schema":1,"commands":)" + c.commands + "}");
        EXPECT_EQ(inbox.commands.size(), c.read) << c.commands;
        EXPECT_EQ(skipped, c.skipped) << c.commands;
    }

    // Order is kept, also when it is not the order of the numbers.
    const auto [inbox, skipped] =
        InboxDocument::decodeLossy(R"({"schema":2,"commands":[)" + hide + ",{}," + show + "]}");
    // Schema 2 is read like schema 1 and handed on.
    EXPECT_EQ(inbox.schema, 2);  // the reader's to check
    ASSERT_EQ(inbox.commands.size(), 2u);
    EXPECT_EQ(inbox.commands[0].seq, 2u);
    EXPECT_EQ(inbox.commands[1].seq, 1u);
    EXPECT_EQ(skipped, 1);

    // Read strictly, one bad command fails the whole document.
    EXPECT_THROW(decoded<InboxDocument>(R"({"schema":1,"commands":[)" + show + ",42]}"), LinkError);
    EXPECT_EQ(decoded<InboxDocument>(R"({"schema":1,"commands":[)" + show + "]}").commands.size(), 1u);
}

TEST(InboxDocument, LenientReadingFailsWhenTheDocumentItselfIsWrong) {
    // Leniency ends at the elements of "commands". The list itself has to be there and be an
    // array, and "schema" has to be a whole number, so 1.5 and "1" both fail.
    for (const std::string text :
         {"", "not json", "[]", R"({"schema":1})", R"({"schema":1,"commands":null})", R"({"schema":1,"commands":{}})",
          R"({"commands":[]})", R"({"schema":"1","commands":[]})", R"({"schema":1.5,"commands":[]})"}) {
        const auto error = thrownBy([&] { InboxDocument::decodeLossy(text); });
        EXPECT_EQ(error.domain(), LinkError::decodingDomain) << text;
    }
}

TEST(InboxDocument, WritesSchemaAndCommands) {
    const InboxDocument inbox{1, {Command{7, AppID::ferrow, Operation::openPanel("a")}}};
    // Keys come out in alphabetical order, not in the order of the fields, so equal values give
    // equal text.
    EXPECT_EQ(encoded(inbox), R"({"commands":[{"from":"ferrow","item":"a","op":"openPanel","seq":7}],"schema":1})");
    EXPECT_EQ(InboxDocument::decodeLossy(encoded(inbox)).first, inbox);
}

TEST(AckDocument, WritesLastSeqAndReadsTheOlderKey) {
    AckDocument ack{1, at, {}};
    EXPECT_EQ(encoded(ack), R"({"schema":1,"senders":{},"updatedAt":"2025-03-01T12:34:56Z"})");

    // The largest 64-bit unsigned number must survive the round trip digit for digit; passing
    // through a double would round it.
    SenderAck ferrow{18446744073709551615u, at, {{1, "ok"}, {2, "ignored"}}};
    ack.senders["ferrow"] = ferrow;
    EXPECT_EQ(encoded(ack), std::string(R"({"schema":1,"senders":{"ferrow":{"lastSeq":18446744073709551615,)") +
                                R"("processedAt":"2025-03-01T12:34:56Z","results":[{"result":"ok","seq":1},)" +
                                R"({"result":"ignored","seq":2}]}},"updatedAt":"2025-03-01T12:34:56Z"})");
    EXPECT_EQ(decoded<AckDocument>(encoded(ack)), ack);
    EXPECT_EQ(ferrow.lastSeq(), ferrow.seq);

    const std::string when = std::string(R"("processedAt":")") + atText + "\"";
    // The rows fix how the number is found: "lastSeq" wins over "seq" (9 over 4), a null "lastSeq"
    // falls back to "seq", and having neither fails. A "lastSeq" of the wrong type or sign fails
    // too. Missing or null "results" read as an empty list, but a result without its text fails
    // the entry.
    const struct {
        std::string entry;
        std::optional<std::uint64_t> seq;  // none: the entry fails
    } cases[] = {
        {R"({"seq":7,)" + when + "}", 7u},
        {R"({"lastSeq":9,"seq":4,)" + when + "}", 9u},
        {R"({"lastSeq":null,"seq":4,)" + when + "}", 4u},
        {R"({"lastSeq":5,"results":null,)" + when + "}", 5u},
        {"{" + when + "}", std::nullopt},
        {R"({"lastSeq":-1,)" + when + "}", std::nullopt},
        {R"({"lastSeq":"5",)" + when + "}", std::nullopt},
        {R"({"lastSeq":5})", std::nullopt},
        {R"({"lastSeq":5,"results":[{"seq":5}],)" + when + "}", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.seq) {
            const SenderAck entry = decoded<SenderAck>(c.entry);
            EXPECT_EQ(entry, (SenderAck{*c.seq, at, {}})) << c.entry;
        } else {
            EXPECT_THROW(decoded<SenderAck>(c.entry), LinkError) << c.entry;
        }
    }
    // An entry read with the older key is written back with "lastSeq", and its absent results
    // become an empty array.
    EXPECT_EQ(encoded(decoded<SenderAck>(cases[0].entry)),
              R"({"lastSeq":7,"processedAt":"2025-03-01T12:34:56Z","results":[]})");

    // "senders" has to be an object and both it and "updatedAt" are required. The last text fails
    // on its half second: these dates are whole seconds only.
    for (const std::string text : {R"({"schema":1,"senders":{}})", R"({"schema":1,"updatedAt":"2025-03-01T12:34:56Z"})",
                                   R"({"schema":1,"senders":[],"updatedAt":"2025-03-01T12:34:56Z"})",
                                   R"({"schema":1,"senders":{},"updatedAt":"2025-03-01T12:34:56.5Z"})"}) {
        EXPECT_THROW(decoded<AckDocument>(text), LinkError) << text;
    }
    EXPECT_EQ(decoded<AckDocument>(R"({"schema":3,"senders":{},"updatedAt":"2025-03-01T12:34:56Z"})").schema, 3);
}

TEST(SubscriptionDocument, RoundTripsAndEveryKeyIsRequired) {
    const SubscriptionDocument subscription{1, AppID::ferrow, at, {"vexa.live"}, true};
    const std::string text =
        R"({"active":true,"appID":"ferrow","schema":1,"topics":["vexa.live"],"updatedAt":"2025-03-01T12:34:56Z"})";
    EXPECT_EQ(encoded(subscription), text);
    EXPECT_EQ(decoded<SubscriptionDocument>(text), subscription);
    // An empty topic list is written as [] and not left out, because the reader requires the key.
    EXPECT_EQ(encoded(SubscriptionDocument{1, AppID::ferrow, at, {}, false}),
              R"({"active":false,"appID":"ferrow","schema":1,"topics":[],"updatedAt":"2025-03-01T12:34:56Z"})");

    // Drops one key at a time from a complete text, so each failure can only come from that key.
    for (const char* key : {"active", "appID", "schema", "topics", "updatedAt"}) {
        auto missing = nlohmann::json::parse(text);
        missing.erase(key);
        EXPECT_THROW(decoded<SubscriptionDocument>(missing.dump()), LinkError) << key;
    }
    auto yes = nlohmann::json::parse(text);
    yes["active"] = "yes";
    EXPECT_THROW(decoded<SubscriptionDocument>(yes.dump()), LinkError);
    // Made valid again first, so that the next failure is down to the number among the topics.
    yes["active"] = true;
    yes["topics"] = {"vexa.live", 3};
    EXPECT_THROW(decoded<SubscriptionDocument>(yes.dump()), LinkError);
}
