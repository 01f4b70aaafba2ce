/*
 * Pins down how a stored preference value of one type reads as another. The static readings of
 * Defaults run through tables that pair a stored variant with the expected result, where an empty
 * optional means that the value has no reading of that type. The last test stores one value of
 * each kind in a FakeDefaults and reads them back through matching and foreign accessors. It also
 * covers missing keys, removal and the count of writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Tests/Support/FakeDefaults.h"
#include "Vexa/Platform/Defaults.h"

using namespace vexa;
using vexa::testing::FakeDefaults;
using Value = Defaults::Value;

namespace {

// Labels a failing row with the kind as well as the content of its value, since true, 1 and "1"
// would otherwise be hard to tell apart. std::get_if matches only the alternative actually held,
// so what falls through every test is binary data.
std::string describe(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return "string \"" + *text + "\"";
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "bool true" : "bool false";
    if (const auto* number = std::get_if<long long>(&value)) return "integer " + std::to_string(*number);
    if (const auto* number = std::get_if<double>(&value)) return "double " + std::to_string(*number);
    return "data";
}

}  // namespace

// Text is read by skipping leading spaces and tabs, at most one sign and then zeros; the next
// character decides, and a Y or T in either case or a nonzero digit means true. Thus "  -007"
// comes down to "7" and is true, while "0x1" comes down to "x1" and is false. Text without such a
// character is false, but binary data has no boolean reading at all.
TEST(DefaultsReadings, BooleanFollowsPlatformRules) {
    const std::vector<std::pair<Value, std::optional<bool>>> table = {
        {true, true},
        {false, false},
        {0LL, false},
        {5LL, true},
        {-1LL, true},
        {0.0, false},
        {0.25, true},
        {std::string("YES"), true},
        {std::string("yes"), true},
        {std::string("true"), true},
        {std::string("T"), true},
        {std::string("1"), true},
        {std::string("9"), true},
        {std::string("10"), true},
        {std::string("  -007"), true},
        {std::string("\t+0000y"), true},
        {std::string("NO"), false},
        {std::string("false"), false},
        {std::string("0"), false},
        {std::string("000"), false},
        {std::string("0.5"), false},  // the first meaningful character is "."
        {std::string("0x1"), false},
        {std::string("--1"), false},   // only one sign is skipped
        {std::string(" \n1"), false},  // a line break is not a blank
        {std::string(""), false},
        {std::string("   "), false},
        {Defaults::Data{'1'}, std::nullopt},
    };
    for (const auto& [value, expected] : table) {
        EXPECT_EQ(Defaults::booleanReading(value), expected) << describe(value);
    }
}

TEST(DefaultsReadings, IntegerConversions) {
    constexpr long long maximum = std::numeric_limits<long long>::max();
    constexpr long long minimum = std::numeric_limits<long long>::min();
    // Fractions are cut toward zero, so -2.9 gives -2. A double that is not finite or does not fit
    // has no integer reading, whereas text beyond the range is clamped to the nearer limit. Text
    // may start with blanks and a sign, needs at least one digit and is read up to the first other
    // character: "12abc" gives 12.
    const std::vector<std::pair<Value, std::optional<long long>>> table = {
        {42LL, 42},
        {true, 1},
        {false, 0},
        {2.9, 2},
        {-2.9, -2},
        {1e30, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::string("5"), 5},
        {std::string("  -42"), -42},
        {std::string("+7"), 7},
        {std::string("12abc"), 12},
        {std::string("abc"), std::nullopt},
        {std::string(""), std::nullopt},
        {std::string("-"), std::nullopt},
        {std::string("9223372036854775807"), maximum},
        {std::string("-9223372036854775808"), minimum},
        {std::string("99999999999999999999"), maximum},
        {std::string("-99999999999999999999"), minimum},
        {Defaults::Data{'5'}, std::nullopt},
    };
    for (const auto& [value, expected] : table) {
        EXPECT_EQ(Defaults::integerReading(value), expected) << describe(value);
    }
}

TEST(DefaultsReadings, DoubleAndStringConversions) {
    // Text counts as far as it forms a number: " -2.5e3x" is read as -2.5e3, which is -2500, and
    // the x is dropped. Only one sign may precede the digits, so "+-1" has no reading.
    const std::vector<std::pair<Value, std::optional<double>>> doubles = {
        {1.5, 1.5},
        {3LL, 3.0},
        {true, 1.0},
        {std::string("1.5"), 1.5},
        {std::string(" -2.5e3x"), -2500.0},
        {std::string("+.5"), 0.5},
        {std::string("abc"), std::nullopt},
        {std::string("+-1"), std::nullopt},
        {std::string(""), std::nullopt},
        {Defaults::Data{}, std::nullopt},
    };
    for (const auto& [value, expected] : doubles) {
        EXPECT_EQ(Defaults::doubleReading(value), expected) << describe(value);
    }

    // Doubles take a short form, so 2.0 becomes "2" and 0.1 does not show the digits of its binary
    // approximation. Booleans become "1" and "0", not words. Bytes are refused even where they
    // would spell readable text, as in the last row.
    const std::vector<std::pair<Value, std::optional<std::string>>> strings = {
        {std::string("icon"), "icon"},
        {5LL, "5"},
        {-12LL, "-12"},
        {1.5, "1.5"},
        {2.0, "2"},
        {0.1, "0.1"},
        {true, "1"},
        {false, "0"},
        {Defaults::Data{'i', 'c', 'o', 'n'}, std::nullopt},
    };
    for (const auto& [value, expected] : strings) {
        EXPECT_EQ(Defaults::stringReading(value), expected) << describe(value);
    }
}

TEST(DefaultsReadings, TypedAccessorsUseTheStoredValue) {
    FakeDefaults defaults;
    EXPECT_TRUE(defaults.setBoolean("vexa.flag", true));
    EXPECT_TRUE(defaults.setString("vexa.style", "icon"));
    EXPECT_TRUE(defaults.setData("vexa.blob", Defaults::Data{0, 1, 2}));
    EXPECT_TRUE(defaults.setInteger("vexa.count", 2));
    EXPECT_TRUE(defaults.setDouble("vexa.ratio", 0.5));

    EXPECT_EQ(defaults.boolean("vexa.flag"), true);
    EXPECT_EQ(defaults.string("vexa.flag"), "1");
    EXPECT_EQ(defaults.data("vexa.blob"), (Defaults::Data{0, 1, 2}));
    EXPECT_EQ(defaults.data("vexa.style"), std::nullopt);  // text is never data
    EXPECT_EQ(defaults.string("vexa.blob"), std::nullopt);
    EXPECT_EQ(defaults.boolean("vexa.blob"), std::nullopt);
    EXPECT_EQ(defaults.integer("vexa.count"), 2);
    EXPECT_EQ(defaults.doubleValue("vexa.ratio"), 0.5);
    // Text has a boolean reading whatever it says: the "i" of "icon" decides for false, where the
    // blob above gives none.
    EXPECT_EQ(defaults.boolean("vexa.style"), false);

    EXPECT_FALSE(defaults.contains("vexa.missing"));
    // A missing key gives an empty optional, not false, so a caller can tell a setting that is
    // absent from one that is switched off.
    EXPECT_EQ(defaults.boolean("vexa.missing"), std::nullopt);
    EXPECT_EQ(defaults.string("vexa.missing"), std::nullopt);
    EXPECT_TRUE(defaults.remove("vexa.flag"));
    EXPECT_FALSE(defaults.contains("vexa.flag"));
    // Removing a key that is already gone still succeeds.
    EXPECT_TRUE(defaults.remove("vexa.flag"));
    // Five setters and two removals have run, so a count of 5 means that removals are not counted
    // as writes.
    EXPECT_EQ(defaults.writeCount(), 5);
}
