/*
 * Pins the JSON text of three link documents, the items, the live values and an app's presence,
 * and what their decoders accept. The writing tests encode a document through LinkJSON, compare it
 * with literal text and decode that text back to an equal value. The strictness tests take a valid
 * encoded document, apply one change per table row and expect either a clean read or a LinkError.
 * The expected texts are exact bytes, so a changed key, number format or date format shows up here
 * first.
 */
#include <gtest/gtest.h>

#include "OstrelLink/Documents.h"

using namespace ostrellink;
using nlohmann::json;

namespace {

// The expected texts below spell this instant out by hand, so a change here has to be made there
// too. It is a whole second because the date text carries no fraction.
const Date built = Date(std::chrono::seconds(1740832496));  // 2025-03-01T12:34:56Z

// Fills display, layout and metrics, so that their keys must appear in the text. Attention stays
// unset and has a test of its own.
VexaItem shownItem() {
    return VexaItem{
        .id = "mbi-net",
        .title = "Network",
        .symbol = "network",
        .autosaveName = "vexa.mbi.mbi-net",
        .axIdentifier = "vaz.uvarudorerur.vexa.mbi.mbi-net",
        .enabled = true,
        .visible = true,
        .visibilityOwner = VisibilityOwner::vexaSmart,
        .metrics = std::vector<VexaMetricPart>{{"network", "down"}, {"network", "up"}},
        .display = "iconText",
        .layout = "stacked",
    };
}

// Leaves metrics, display, layout and attention unset, so their keys must be absent from the text,
// while the empty title and the two false flags must still be written. The owner is a text without
// a named constant here, to show that such a text passes through unchanged.
VexaItem bareItem() {
    return VexaItem{.id = "mbi-x",
                    .title = "",
                    .symbol = "cpu",
                    .autosaveName = "vexa.mbi.mbi-x",
                    .axIdentifier = "ax",
                    .enabled = false,
                    .visible = false,
                    .visibilityOwner = VisibilityOwner{"somebody"}};
}

std::string encoded(const VexaItemsDocument& document) { return LinkJSON::encoder().encode(document); }
VexaItemsDocument decoded(const std::string& text) { return LinkJSON::decoder().decode<VexaItemsDocument>(text); }

}  // namespace

TEST(ItemsDocument, WritesSortedKeysAndLeavesAbsentOptionalsOut) {
    const VexaItemsDocument document{1, built, {shownItem(), bareItem()}};
    // Keys are sorted at each level, whatever the member order: the document is built as schema,
    // date, items but written as items, schema, updatedAt. The second item shows the gaps that
    // unset optionals leave.
    EXPECT_EQ(encoded(document),
              R"({"items":[{"autosaveName":"vexa.mbi.mbi-net","axIdentifier":"vaz.uvarudorerur.vexa.mbi.mbi-net",)"
              R"("display":"iconText","enabled":true,"id":"mbi-net","layout":"stacked",)"
              R"("metrics":[{"metric":"network","part":"down"},{"metric":"network","part":"up"}],)"
              R"("symbol":"network","title":"Network","visibilityOwner":"vexa-smart","visible":true},)"
              R"({"autosaveName":"vexa.mbi.mbi-x","axIdentifier":"ax","enabled":false,"id":"mbi-x",)"
              R"("symbol":"cpu","title":"","visibilityOwner":"somebody","visible":false}],)"
              R"("schema":1,"updatedAt":"2025-03-01T12:34:56Z"})");
    EXPECT_EQ(decoded(encoded(document)), document);

    // An empty list is written as [], unlike an unset optional, whose key is left out.
    EXPECT_EQ(encoded(VexaItemsDocument{1, built, {}}),
              R"({"items":[],"schema":1,"updatedAt":"2025-03-01T12:34:56Z"})");
}

TEST(ItemsDocument, AttentionRoundTripsWithItsLevelText) {
    VexaItem item = bareItem();
    // "urgent" is not one of the named levels; its text must still survive writing and reading.
    item.attention = Attention{AttentionLevel("urgent"), "Disk almost full", built};
    const VexaItemsDocument document{1, built, {item}};
    const json written = json::parse(encoded(document));
    EXPECT_EQ(written["items"][0]["attention"],
              json::parse(R"({"level":"urgent","reason":"Disk almost full","since":"2025-03-01T12:34:56Z"})"));
    const auto read = decoded(encoded(document));
    EXPECT_EQ(read, document);
    // The level keeps its text but is classed as unknown, so a reader can show it without
    // understanding it.
    EXPECT_EQ(read.items[0].attention->level.kind(), AttentionLevel::Case::unknown);
}

TEST(ItemsDocument, ReadingIsStrictAboutTypesAndLenientAboutPresence) {
    const json base = json::parse(encoded(VexaItemsDocument{1, built, {shownItem()}}));
    // One row: change edits a copy of the valid document, and reads says whether the result must
    // still decode.
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool reads;
    };
    // The rows mark the line the decoder draws. An optional key may be null or gone, but if
    // present it must have the right type; a required key must be there with the right type;
    // unknown keys are passed over. The schema must be a number, yet its value is left for the
    // caller to judge.
    const std::vector<Case> cases = {
        {"display null reads as absent", [](json& d) { d["items"][0]["display"] = nullptr; }, true},
        {"metrics missing reads as absent", [](json& d) { d["items"][0].erase("metrics"); }, true},
        {"unknown keys are ignored", [](json& d) { d["extra"] = 1, d["items"][0]["colour"] = "red"; }, true},
        {"schema 7 is not checked", [](json& d) { d["schema"] = 7; }, true},
        {"display of another type", [](json& d) { d["items"][0]["display"] = 3; }, false},
        {"enabled missing", [](json& d) { d["items"][0].erase("enabled"); }, false},
        {"visible as a string", [](json& d) { d["items"][0]["visible"] = "true"; }, false},
        {"owner as a number", [](json& d) { d["items"][0]["visibilityOwner"] = 3; }, false},
        {"a metric part without part", [](json& d) { d["items"][0]["metrics"][0].erase("part"); }, false},
        {"an item that is not an object", [](json& d) { d["items"].push_back("mbi-y"); }, false},
        {"items null", [](json& d) { d["items"] = nullptr; }, false},
        {"updatedAt as seconds", [](json& d) { d["updatedAt"] = 1740832496; }, false},
        {"schema as text", [](json& d) { d["schema"] = "1"; }, false},
        {"attention without since",
         [](json& d) {
             // Attention as a whole is optional, but once present it has to be complete: here
             // since is left out.
             d["items"][0]["attention"] = json{{"level", "info"}, {"reason", "r"}};
         },
         false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so that one row's change cannot decide the outcome of the
        // next.
        json changed = base;
        c.change(changed);
        if (c.reads) {
            EXPECT_NO_THROW(decoded(changed.dump())) << c.what;
        } else {
            EXPECT_THROW(decoded(changed.dump()), LinkError) << c.what;
        }
    }

    // The table shows just that these changes are read; this checks what they are read as.
    json nullDisplay = base;
    nullDisplay["items"][0]["display"] = nullptr;
    nullDisplay["schema"] = 7;
    const auto read = decoded(nullDisplay.dump());
    EXPECT_EQ(read.items[0].display, std::nullopt);
    EXPECT_EQ(read.schema, 7);
}

TEST(LiveDocument, WritesItsValuesByItemWithTsAsANumber) {
    // The fractions .25 and .125 are exact in binary, so the written numbers are short and the
    // round trip compares equal.
    VexaLiveDocument document{
        1,
        1740832496.25,
        {{"mbi-net", LiveValue{.text = "↓ 1 KB/s\n↑ 2 KB/s",
                               .extraNumbers = {},
                               .metrics = std::vector<VexaMetricReading>{{"network", "both", {}, {{{"down", 1000}}}}}}},
         {"mbi-cpu", LiveValue{.text = "12%",
                               .extraNumbers = {},
                               .metrics = std::vector<VexaMetricReading>{{"cpu", "total", 0.125, {}}}}}}};
    const std::string text = LinkJSON::encoder().encode(document);
    // A text with a line break is written as an array of its lines, a single line as a plain
    // string. An empty extraNumbers, an unset value and empty numbers leave no key. The number
    // 1000 comes out as 1000.0 because it is held as floating point.
    EXPECT_EQ(text, R"({"schema":1,"ts":1740832496.25,"values":{)"
                    R"("mbi-cpu":{"metrics":[{"metric":"cpu","part":"total","value":0.125}],"text":"12%"},)"
                    R"("mbi-net":{"metrics":[{"metric":"network","numbers":{"down":1000.0},"part":"both"}],)"
                    R"("text":["↓ 1 KB/s","↑ 2 KB/s"]}}})");
    EXPECT_EQ(LinkJSON::decoder().decode<VexaLiveDocument>(text), document);

    // In turn: ts left out, ts as text, and an item's entry that has a value but no text.
    for (const char* broken : {R"({"schema":1,"values":{}})", R"({"schema":1,"ts":"now","values":{}})",
                               R"({"schema":1,"ts":1,"values":{"mbi-a":{"value":1}}})"}) {
        EXPECT_THROW(LinkJSON::decoder().decode<VexaLiveDocument>(broken), LinkError) << broken;
    }
    // A whole-number ts reads as well as a fractional one, and schema 2 is handed on unchanged.
    EXPECT_EQ(LinkJSON::decoder().decode<VexaLiveDocument>(R"({"schema":2,"ts":5,"values":{}})"),
              (VexaLiveDocument{2, 5, {}}));
}

TEST(PresenceDocument, WritesAllSixKeysSortedAndTheSameBytesEveryTime) {
    // The capabilities are a list, so they keep their order; the sorting applies to keys.
    const AppPresence presence{1, AppID::vexa, "1.2.0", {"items", "live"}, built, 4242};
    const std::string text = LinkJSON::encoder().encode(presence);
    EXPECT_EQ(text, R"({"appID":"vexa","capabilities":["items","live"],"heartbeat":"2025-03-01T12:34:56Z",)"
                    R"("pid":4242,"schema":1,"version":"1.2.0"})");
    // Equal values must give equal bytes, so that written documents can be compared as text.
    EXPECT_EQ(LinkJSON::encoder().encode(presence), text);
    EXPECT_EQ(LinkJSON::decoder().decode<AppPresence>(text), presence);
}

TEST(PresenceDocument, ReadingIsStrictAboutEveryKeyButChecksNoValues) {
    const json base = json::parse(LinkJSON::encoder().encode(AppPresence{1, AppID::ferrow, "2", {}, built, 7}));
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool reads;
    };
    // The pid may be written as 7.0 because that is still a whole number; 7.5 is refused.
    // 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits, so it must
    // fail and not wrap. The heartbeat has to be date text in whole seconds.
    const std::vector<Case> cases = {
        {"an extra key", [](json& d) { d["colour"] = "red"; }, true},
        {"schema 2 is the reader's concern", [](json& d) { d["schema"] = 2; }, true},
        {"a whole pid written with a point", [](json& d) { d["pid"] = 7.0; }, true},
        {"pid missing", [](json& d) { d.erase("pid"); }, false},
        {"pid null", [](json& d) { d["pid"] = nullptr; }, false},
        {"pid with a fraction", [](json& d) { d["pid"] = 7.5; }, false},
        {"pid beyond 32 bits", [](json& d) { d["pid"] = 4294967296LL; }, false},
        {"schema as text", [](json& d) { d["schema"] = "1"; }, false},
        {"version as a number", [](json& d) { d["version"] = 2; }, false},
        {"a capability that is not text", [](json& d) { d["capabilities"] = json::array({1}); }, false},
        {"heartbeat with fractional seconds", [](json& d) { d["heartbeat"] = "2025-03-01T12:34:56.5Z"; }, false},
        {"heartbeat as seconds", [](json& d) { d["heartbeat"] = 1740832496; }, false},
        {"appID missing", [](json& d) { d.erase("appID"); }, false},
    };
    for (const Case& c : cases) {
        json changed = base;
        c.change(changed);
        if (c.reads) {
            EXPECT_NO_THROW(LinkJSON::decoder().decode<AppPresence>(changed.dump())) << c.what;
        } else {
            EXPECT_THROW(LinkJSON::decoder().decode<AppPresence>(changed.dump()), LinkError) << c.what;
        }
    }

    json extra = base;
    extra["colour"] = "red";
    const auto read = LinkJSON::decoder().decode<AppPresence>(extra.dump());
    EXPECT_EQ(json::parse(LinkJSON::encoder().encode(read)), base);  // the extra key is not kept
}
