/*
 * Fixes how a single command and its operation are written as JSON and read back. One table pairs
 * each operation with its exact text and drives two tests: the round trip, and the check that
 * breaking any one key makes reading fail. The others cover unknown operations, which are read but
 * keep only their tag, the exact range of "seq", and equality of operations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LinkErrorMatch.h"
#include "OstrelLink/Command.h"

using namespace ostrellink;
using namespace ostrellink::testing;
using nlohmann::json;

namespace {

std::string encoded(const Command& command) { return LinkJSON::encoder().encode(command); }
Command decoded(const std::string& text) { return LinkJSON::decoder().decode<Command>(text); }
// Goes through text again, so changed documents pass the same parser as real input.
Command decodedJSON(const json& j) { return decoded(j.dump()); }

struct OperationCase {
    Operation op;
    const char* text;  // the command {seq 3, from "ferrow", op} as written
};

// A new operation needs a row here to be covered by both tests that loop over the table. The texts
// have sorted keys, and the 30 seconds of reveal appear as 30.0 because the duration is a
// floating-point value.
const OperationCase everyOperation[] = {
    {Operation::setVisible("mbi-cpu", true),
     R"({"from":"ferrow","item":"mbi-cpu","op":"setVisible","seq":3,"visible":true})"},
    {Operation::setVisibilityOwner("mbi-cpu", VisibilityOwner::vexaSmart),
     R"({"from":"ferrow","item":"mbi-cpu","op":"setVisibilityOwner","owner":"vexa-smart","seq":3})"},
    {Operation::applyPreset("focus"), R"({"from":"ferrow","op":"applyPreset","preset":"focus","seq":3})"},
    {Operation::openPanel("mbi-net"), R"({"from":"ferrow","item":"mbi-net","op":"openPanel","seq":3})"},
    {Operation::applyProfile("work"), R"({"from":"ferrow","op":"applyProfile","profileID":"work","seq":3})"},
    {Operation::reveal("mbi-net", 30),
     R"({"durationSec":30.0,"from":"ferrow","itemKey":"mbi-net","op":"reveal","seq":3})"},
    {Operation::setMenuBarIconVisible(false),
     R"({"from":"ferrow","op":"setMenuBarIconVisible","seq":3,"visible":false})"},
    {Operation::activateMode("quiet"), R"({"from":"ferrow","modeID":"quiet","op":"activateMode","seq":3})"},
    {Operation::unknown("snooze"), R"({"from":"ferrow","op":"snooze","seq":3})"},
};

// A value of another JSON type than the one the key holds.
json otherType(const json& value) {
    if (value.is_string()) return 7;
    // A number and not a string, so that a reader taking 1 for true would be caught.
    if (value.is_boolean()) return 1;
    return "30";
}

}  // namespace

TEST(Command, EveryOperationWritesFlatSortedKeysAndReadsBack) {
    for (const auto& c : everyOperation) {
        const Command command{3, AppID::ferrow, c.op};
        EXPECT_EQ(encoded(command), c.text);
        EXPECT_EQ(decoded(c.text), command) << c.text;
        EXPECT_EQ(c.op.tag(), json::parse(c.text).at("op").get<std::string>());
    }
}

TEST(Command, EveryKeyOfAKnownOperationIsRequiredWithItsType) {
    for (const auto& c : everyOperation) {
        const json complete = json::parse(c.text);
        for (const auto& [key, value] : complete.items()) {
            const bool isOperationKey = key != "seq" && key != "from" && key != "op";
            // The reader ignores the extra keys of an unknown operation, so breaking them must not
            // fail. "seq", "from" and "op" are required even then.
            if (c.op.as<Operation::Unknown>() && isOperationKey) continue;
            // The first replacement is null: a key that is present but null is no better than a
            // missing one.
            for (const json& replacement : {json(), otherType(value)}) {
                // Starts from the complete command each time, so exactly one key is wrong.
                json broken = complete;
                broken[key] = replacement;
                EXPECT_THROW(decodedJSON(broken), LinkError) << key << " = " << replacement.dump() << " in " << c.text;
            }
            json missing = complete;
            missing.erase(key);
            EXPECT_THROW(decodedJSON(missing), LinkError) << key << " missing in " << c.text;
        }
    }
}

TEST(Command, AnUnknownTagReadsAndKeepsOnlyItsTag) {
    const Command lowerCase = decoded(R"({"seq":1,"from":"ferrow","op":"setvisible","item":"a","visible":true})");
    // Tags are case-sensitive: "setvisible" is an unknown operation, although its other keys would
    // suit setVisible.
    EXPECT_EQ(lowerCase.op, Operation::unknown("setvisible"));

    const Command snooze = decoded(R"({"seq":2,"from":"prisel","op":"snooze","minutes":5,"why":{"a":[1]}})");
    EXPECT_EQ(snooze, (Command{2, AppID::prisel, Operation::unknown("snooze")}));
    // "minutes" and "why" are gone after reading, so writing the command again does not bring them
    // back.
    EXPECT_EQ(encoded(snooze), R"({"from":"prisel","op":"snooze","seq":2})");

    // Keys a case does not use do not make two commands differ.
    EXPECT_EQ(decoded(R"({"seq":1,"from":"f","op":"openPanel","item":"a","visible":"junk"})"),
              decoded(R"({"seq":1,"from":"f","op":"openPanel","item":"a"})"));
    // Any owner text is kept.
    EXPECT_EQ(decoded(R"({"seq":1,"from":"f","op":"setVisibilityOwner","item":"a","owner":"Someone"})").op,
              Operation::setVisibilityOwner("a", VisibilityOwner{"Someone"}));
}

TEST(Command, SeqIsAnExactUnsigned64BitInteger) {
    // Only plain integers from 0 to 18446744073709551615 are read; one more fails and does not
    // wrap. 3.0 and 1e2 fail although their values are whole, because they are written as
    // floating-point numbers. So does 3.0000000000000001, which a double rounds to 3.
    const struct {
        const char* seq;
        std::optional<std::uint64_t> expected;  // none: the command fails
    } cases[] = {
        {"0", 0u},
        {"1", 1u},
        {"9007199254740993", 9007199254740993u},  // beyond what a double holds exactly
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"-9223372036854775808", std::nullopt},
        {"1.5", std::nullopt},
        {"3.0", std::nullopt},
        {"3.0000000000000001", std::nullopt},
        {"1e2", std::nullopt},
        {"\"3\"", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"from":"ferrow","op":"openPanel","item":"a","seq":)") + c.seq + "}";
        if (c.expected) {
            const Command command = decoded(text);
            EXPECT_EQ(command.seq, *c.expected) << c.seq;
            // Compares digits rather than values, so a number rounded on the way out would show.
            EXPECT_EQ(json::parse(encoded(command)).at("seq").dump(), c.seq);
        } else {
            const auto error = thrownBy([&] { decoded(text); });
            EXPECT_EQ(error.domain(), LinkError::decodingDomain) << c.seq;
        }
    }
    EXPECT_THROW(decoded(R"({"from":"ferrow","op":"openPanel","item":"a"})"), LinkError);
}

TEST(Operation, ComparesCasesAndValues) {
    EXPECT_EQ(Operation::reveal("a", 30), Operation::reveal("a", 30.0));
    // NaN is not equal to itself, so two operations that hold it differ even when built alike.
    EXPECT_NE(Operation::reveal("a", std::nan("")), Operation::reveal("a", std::nan("")));
    EXPECT_NE(Operation::setVisible("a", true), Operation::setVisible("a", false));
    // Equality looks at the case first: an unknown operation whose tag is "openPanel" is still not
    // an openPanel.
    EXPECT_NE(Operation::openPanel("a"), Operation::unknown("openPanel"));
    EXPECT_NE(Operation::setVisible("a", true), Operation::setMenuBarIconVisible(true));
    EXPECT_EQ(Command::schema, 1);
    EXPECT_EQ(Operation::schema, 1);

    // The operation can hold an infinite duration; it is refused only when written, since JSON
    // cannot express it.
    const auto error = thrownBy([] { encoded(Command{1, AppID::vexa, Operation::reveal("a", INFINITY)}); });
    EXPECT_EQ(error.domain(), LinkError::encodingDomain);
}
