/*
 * Fixes the JSON form of live values and metric readings in both directions. Values go through the
 * library's encoder and decoder, and the tests compare either the parsed structure or, where order
 * and number format matter, the exact text. Reading is lenient about unknown members but strict
 * about known ones, whose errors must carry the right code.
 */
#include <gtest/gtest.h>

#include "OstrelLink/JSONCoding.h"
#include "OstrelLink/LiveValue.h"

using namespace ostrellink;
using nlohmann::json;

namespace {

// Parsing the text again makes the comparison independent of member order and spacing.
json written(const LiveValue& value) { return json::parse(LinkJSON::encoder().encode(value)); }
LiveValue read(const std::string& text) { return LinkJSON::decoder().decode<LiveValue>(text); }

}  // namespace

TEST(LiveValue, TextWithLineFeedsIsWrittenAsLinesAndRestored) {
    struct Case {
        const char* text;
        json form;
    };
    // A text with n line feeds becomes a list of n + 1 lines: "12%\n" gives "12%" and an empty
    // line, and "\n\n" gives three empty lines. Keeping the empty ones is what lets the text be
    // restored exactly.
    const std::vector<Case> cases = {
        {"12%", "12%"},
        {"", ""},
        {"12%\n3 GB", json::array({"12%", "3 GB"})},
        {"12%\n", json::array({"12%", ""})},
        {"\n\n", json::array({"", "", ""})},
    };
    for (const Case& c : cases) {
        const LiveValue value{.text = c.text, .extraNumbers = {}};
        EXPECT_EQ(written(value)["text"], c.form) << c.text;
        EXPECT_EQ(read(written(value).dump()), value) << c.text;
    }
    // A single line in a list is read as that line and written back plainly.
    const auto single = read(R"({"text":["only"]})");
    EXPECT_EQ(single.text, "only");
    EXPECT_EQ(written(single)["text"], "only");
    // A list without lines is accepted and reads as empty text, not as an error.
    EXPECT_EQ(read(R"({"text":[]})").text, "");
}

TEST(LiveValue, ExtraNumbersShareTheObjectButNeverTakeAReservedName) {
    // "value" and "spark" are left out although the real members are unset; written, they would be
    // read back as those members.
    const LiveValue value{.text = "x", .extraNumbers = {{"value", 5}, {"spark", 6}, {"temperature", 41.5}}};
    EXPECT_EQ(written(value), json::parse(R"({"temperature":41.5,"text":"x"})"));

    const LiveValue full{.text = "x",
                         .value = 0.5,
                         .spark = std::vector<double>{1, 2},
                         .extraNumbers = {{"a", 1}},
                         .metrics = std::vector<VexaMetricReading>{{"cpu", "total", {}, {}}}};
    // The exact text shows that names are sorted, that whole numbers keep their ".0" and that the
    // reading's unset members are omitted.
    EXPECT_EQ(LinkJSON::encoder().encode(full),
              R"({"a":1.0,"metrics":[{"metric":"cpu","part":"total"}],"spark":[1.0,2.0],"text":"x","value":0.5})");
    EXPECT_EQ(read(LinkJSON::encoder().encode(full)), full);
}

TEST(LiveValue, ReadingKeepsNumericMembersAndDropsTheRest) {
    const auto value =
        read(R"({"text":"x","count":12,"label":"hi","flag":true,"none":null,"list":[1],"value":3,"metrics":null})");
    // "flag" is dropped since a boolean is no number, and "value" goes to its own member instead
    // of this map.
    EXPECT_EQ(value.extraNumbers, (std::map<std::string, double>{{"count", 12}}));
    EXPECT_EQ(value.value, 3);
    EXPECT_EQ(value.metrics, std::nullopt);
    EXPECT_EQ(value.spark, std::nullopt);

    struct Case {
        const char* json;
        std::int64_t code;
    };
    // A missing member, a null one and one of the wrong type are told apart by code. The last case
    // shows that an error inside a nested reading comes through as well.
    for (const Case& c :
         {Case{R"({"value":1})", LinkError::keyNotFound}, Case{R"({"text":null})", LinkError::valueNotFound},
          Case{R"({"text":3})", LinkError::typeMismatch}, Case{R"({"text":["a",2]})", LinkError::typeMismatch},
          Case{R"({"text":"x","value":"3"})", LinkError::typeMismatch},
          Case{R"({"text":"x","spark":[1,"2"]})", LinkError::typeMismatch},
          Case{R"({"text":"x","metrics":{}})", LinkError::typeMismatch},
          Case{R"({"text":"x","metrics":[{"metric":"cpu"}]})", LinkError::keyNotFound}}) {
        try {
            read(c.json);
            ADD_FAILURE() << c.json << " was read";
        } catch (const LinkError& e) {
            EXPECT_EQ(e.domain(), LinkError::decodingDomain) << c.json;
            EXPECT_EQ(e.code(), c.code) << c.json << ": " << e.what();
        }
    }
}

TEST(VexaMetricReading, OptionalMembersAreWrittenOnlyWhenPresent) {
    auto text = [](const VexaMetricReading& r) { return LinkJSON::encoder().encode(r); };
    // An empty map is still present and is written as {}, while an unset one leaves the member
    // out.
    EXPECT_EQ(text({"network", "both", {}, std::map<std::string, double>{}}),
              R"({"metric":"network","numbers":{},"part":"both"})");
    EXPECT_EQ(text({"memory", "pressure", 2, {}}), R"({"metric":"memory","part":"pressure","value":2.0})");

    const auto decoded = LinkJSON::decoder().decode<VexaMetricReading>(
        R"({"metric":"network","part":"both","value":null,"numbers":{"down":1,"up":2.5}})");
    EXPECT_EQ(decoded,
              (VexaMetricReading{"network", "both", {}, std::map<std::string, double>{{"down", 1}, {"up", 2.5}}}));
    // Inside "numbers" a string is an error, unlike an unknown member of a live value, which is
    // skipped.
    EXPECT_THROW(LinkJSON::decoder().decode<VexaMetricReading>(R"({"metric":"n","part":"b","numbers":{"up":"2"}})"),
                 LinkError);
}
