/*
 * Checks how link documents become JSON text and are read back: dates, key order, number ranges,
 * nesting depth and the errors raised for bad input. Values go through the encoder or texts
 * through the decoder, and the outcome is compared with what the table or test expects. Where an
 * error's details matter, the call runs inside thrownBy, which hands back the LinkError for
 * inspection and records a failure if nothing was thrown. The tests share no state, so their order
 * is free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OstrelLink/AckDocument.h"
#include "OstrelLink/Documents.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/JSONCoding.h"

#include "LinkErrorMatch.h"

using namespace ostrellink;
using namespace ostrellink::testing;
using namespace std::chrono;
using nlohmann::json;

namespace {

// Instants before 1970 combine a negative count with a positive extra: at(-1, 500 ms) is half a
// second before the epoch.
Date at(std::int64_t secondsSince1970, milliseconds extra = milliseconds(0)) {
    return Date(seconds(secondsSince1970) + extra);
}

// 2025-03-01T12:34:56Z
constexpr std::int64_t march2025 = 1740832496;

}  // namespace

TEST(LinkJSON, DatesAreWrittenInUTCWithWholeSeconds) {
    struct Case {
        Date date;
        const char* text;
    };
    // Fractions are dropped toward the past, not toward zero: half a second before 1970 is written
    // as 23:59:59 of the previous day, where truncation would give 00:00:00.
    for (const Case& c :
         {Case{at(0), "1970-01-01T00:00:00Z"}, Case{at(march2025), "2025-03-01T12:34:56Z"},
          Case{at(march2025, milliseconds(999)), "2025-03-01T12:34:56Z"},
          Case{at(-1, milliseconds(500)), "1969-12-31T23:59:59Z"}, Case{at(951825600), "2000-02-29T12:00:00Z"}}) {
        EXPECT_EQ(LinkJSON::dateText(c.date), c.text);
        // The text has lost the fraction, so reading it back gives the floored date rather than
        // the original one.
        EXPECT_EQ(LinkJSON::dateFromText(c.text), floor<seconds>(c.date)) << c.text;
    }
}

TEST(LinkJSON, DateTextThatIsNotWholeSecondInternetTimeDoesNotRead) {
    // Numeric offsets do read and are converted to UTC: 13:34:56 less one hour and 10:04:56 plus
    // two and a half hours are both 12:34:56.
    EXPECT_EQ(LinkJSON::dateFromText("2025-03-01T13:34:56+01:00"), at(march2025));
    EXPECT_EQ(LinkJSON::dateFromText("2025-03-01T10:04:56-02:30"), at(march2025));
    // A fraction is refused even when it is zero, and so are a missing zone, lowercase letters, an
    // offset without its colon, and fields out of range such as 29 February in 2023, not a leap
    // year.
    for (const char* text : {
             "2025-03-01T12:34:56.5Z",
             "2025-03-01T12:34:56.000Z",
             "2025-03-01T12:34:56",
             "2025-03-01t12:34:56z",
             "2025-03-01 12:34:56Z",
             "2025-03-01T12:34:56Z ",
             "2025-13-01T12:34:56Z",
             "2023-02-29T12:34:56Z",
             "2025-03-01T24:00:00Z",
             "2025-03-01T12:60:00Z",
             "2025-03-01T12:34:60Z",
             "2025-03-01T12:34:56+0100",
             "+2025-03-01T12:34:56Z",
             "9999-12-31T23:59:59Z",  // beyond what a Date can hold
             "",
         }) {
        EXPECT_EQ(LinkJSON::dateFromText(text), std::nullopt) << text;
    }
}

TEST(LinkJSON, AFractionalDateFailsTheDocument) {
    const std::string good = R"({"items":[],"schema":1,"updatedAt":"2025-03-01T12:34:56Z"})";
    EXPECT_EQ(LinkJSON::decoder().decode<VexaItemsDocument>(good).updatedAt, at(march2025));

    // Differs from the good text only in the fraction, so the failure can come from nothing else.
    const std::string fractional = R"({"items":[],"schema":1,"updatedAt":"2025-03-01T12:34:56.250Z"})";
    const auto error = thrownBy([&] { LinkJSON::decoder().decode<VexaItemsDocument>(fractional); });
    EXPECT_EQ(error.domain(), LinkError::decodingDomain);
    EXPECT_EQ(error.code(), LinkError::dataCorrupted);
}

TEST(LinkJSON, OutputIsCompactWithSortedKeysAndRepeatable) {
    json value = json::object();
    value["zeta"] = 1;
    value["alpha"] = json{{"b", true}, {"a", "x/y"}};
    value["Mid"] = json::array({2.5, nullptr});
    const auto encoder = LinkJSON::encoder();
    EXPECT_FALSE(encoder.prettyPrinted());
    // "Mid" comes first because keys sort by byte value, where uppercase letters precede lowercase
    // ones. Nested objects are sorted too, and the slash stays unescaped.
    EXPECT_EQ(encoder.encodeJSON(value), R"({"Mid":[2.5,null],"alpha":{"a":"x/y","b":true},"zeta":1})");
    EXPECT_EQ(encoder.encodeJSON(value), encoder.encodeJSON(json::parse(encoder.encodeJSON(value))));

    const std::string pretty = LinkJSON::encoder(true).encodeJSON(value);
    EXPECT_NE(pretty.find('\n'), std::string::npos);
    EXPECT_EQ(json::parse(pretty), value);
}

// nlohmann's own dump writes NaN and infinities as null, which would pass for an absent value, so
// the encoder has to raise an error instead.
TEST(LinkJSON, ANonFiniteNumberAnywhereFailsTheWholeEncoding) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<const char*, VexaLiveDocument>> cases;
    // The timestamp here is finite, so the one bad number sits inside the value under test.
    auto withValue = [](LiveValue value) { return VexaLiveDocument{1, 1.5, {{"mbi-a", std::move(value)}}}; };
    cases.emplace_back("ts", VexaLiveDocument{1, nan, {}});
    cases.emplace_back("value", withValue(LiveValue{"x", inf, {}, {}, {}}));
    cases.emplace_back("spark", withValue(LiveValue{"x", {}, std::vector<double>{1, -inf}, {}, {}}));
    cases.emplace_back("extra", withValue(LiveValue{"x", {}, {}, {{"temp", nan}}, {}}));
    cases.emplace_back(
        "reading value",
        withValue(LiveValue{"x", {}, {}, {}, std::vector<VexaMetricReading>{{"cpu", "total", nan, {}}}}));
    cases.emplace_back("reading numbers",
                       withValue(LiveValue{
                           "x", {}, {}, {}, std::vector<VexaMetricReading>{{"network", "both", {}, {{{"up", inf}}}}}}));
    for (const auto& [what, document] : cases) {
        const auto error = thrownBy([&] { LinkJSON::encoder().encode(document); });
        EXPECT_EQ(error.domain(), LinkError::encodingDomain) << what;
        EXPECT_EQ(error.code(), LinkError::invalidValue) << what;
    }
}

TEST(LinkJSON, TextThatIsNotJSONFailsAsCorrupted) {
    const auto error = thrownBy([] { LinkJSON::decoder().decode<VexaItemsDocument>("{\"schema\":"); });
    EXPECT_EQ(error.domain(), LinkError::decodingDomain);
    EXPECT_EQ(error.code(), LinkError::dataCorrupted);
}

TEST(LinkJSON, FailuresTellTheKindAndOffsetButNeverQuoteTheText) {
    // What a reading failure says ends up in logs; the text comes from other programs.
    const std::string marker = "MARKER";
    // Offsets count bytes from 1 and point at where reading stopped: in the first text M is byte
    // 12. Input that ends too early reports one past its end, so the 19-byte second text gives 20.
    // The last two texts are valid JSON, and their messages name the field instead of an offset.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {R"({"schema": MARKER})", "not JSON: invalid literal at byte 12"},
        {R"({"schema":1,"MARKER)", "not JSON: invalid string at byte 20"},
        {R"({"schema":1} MARKER)", "not JSON: invalid literal at byte 14"},
        {R"({"schema":-MARKER})", "not JSON: invalid number at byte 12"},
        {R"(["MARKER")", "not JSON: unexpected end of input at byte 10"},
        {R"({"MARKER":1,})", "not JSON: unexpected token at byte 13"},
        {R"({"MARKER" 1})", "not JSON: unexpected token at byte 11"},
        {R"({"senders":{},"schema":1,"updatedAt":"MARKER"})", "updatedAt: not a date in whole seconds"},
        {R"({"senders":{"MARKER":{"lastSeq":"MARKER"}},"schema":1,"updatedAt":"2025-03-01T12:34:56Z"})",
         "lastSeq: expected an unsigned 64-bit integer, found string"},
    };
    for (const auto& c : cases) {
        const auto error = thrownBy([&] { LinkJSON::decoder().decode<AckDocument>(c.text); });
        EXPECT_EQ(error.domain(), LinkError::decodingDomain) << c.text;
        EXPECT_EQ(std::string(error.what()), c.message) << c.text;
        // The lossy reader must fail on these texts as well, but its wording is left open; only
        // the absence of the marker is required.
        const auto lenient = thrownBy([&] { InboxDocument::decodeLossy(c.text); });
        EXPECT_EQ(std::string(lenient.what()).find(marker), std::string::npos) << c.text;
    }
}

TEST(LinkJSON, WholeNumbersReadAsIntegersOnlyWithinRange) {
    // A float with no fractional part, such as 7.0, counts as whole. The minimum is written as a
    // subtraction because its magnitude does not fit a signed literal.
    const json ok[] = {7, -7, 7.0, 9223372036854775807LL, -9223372036854775807LL - 1};
    const std::int64_t expected[] = {7, -7, 7, std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()};
    for (std::size_t i = 0; i < std::size(ok); ++i) EXPECT_EQ(LinkJSON::readInt64(ok[i], "n"), expected[i]);
    // 9223372036854775808 is one above the maximum, and 9.3e18 is whole but too large. Strings and
    // booleans are not converted.
    for (const json& bad : {json(7.5), json(9223372036854775808ULL), json(9.3e18), json("7"), json(true)}) {
        EXPECT_THROW(LinkJSON::readInt64(bad, "n"), LinkError) << bad.dump();
    }
}

TEST(LinkDecoder, RefusesNestingBeyondTheLimitButNotBracketsInText) {
    const auto nested = [](std::size_t depth, const std::string& inner) {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    const std::size_t limit = LinkDecoder::maximumNesting;
    EXPECT_NO_THROW(LinkJSON::decoder().parse(nested(limit, "")));
    // Brackets and escaped quotes inside strings are text, not nesting.
    EXPECT_NO_THROW(LinkJSON::decoder().parse(nested(limit, R"("[[{{\"[[")")));

    // Objects count as levels like arrays do: the last text wraps the permitted number of arrays
    // in one object and so goes one level over.
    for (const std::string& text : {nested(limit + 1, ""), nested(100000, ""), R"({"a":)" + nested(limit, "1") + "}"}) {
        const auto error = thrownBy([&] { LinkJSON::decoder().parse(text); });
        EXPECT_EQ(error.domain(), LinkError::decodingDomain);
        EXPECT_EQ(error.code(), LinkError::dataCorrupted);
    }
}
