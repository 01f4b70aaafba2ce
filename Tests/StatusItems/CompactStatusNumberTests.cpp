/*
 * Checks how numbers become text: plain decimals, percentages, and the short form with a unit
 * suffix for the status bar. Rounding works on the shortest decimal that reads back as the same
 * double, not on its binary value, and sends ties to the even digit. The locale supplies the
 * separators.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Vexa/Platform/Locale.h"
#include "Vexa/StatusItems/CompactStatusNumber.h"

using namespace vexa;

namespace {

const Locale english;
// Decimal separator first, then the grouping one; the default locale uses the point and the comma.
const Locale german{",", "."};

}  // namespace

TEST(NumberFormatting, RoundsTheShortestDecimalHalfToEven) {
    struct Case {
        double value;
        int fractionDigits;
        const char* expected;
    };
    // Trailing zeros are dropped, so 99.95 gives 100 and not 100.0. A negative value that rounds
    // to zero loses its sign.
    const Case cases[] = {
        {12.35, 1, "12.4"},  // stored as 12.3499…, written 12.35: a tie, rounded to the even 4
        {12.25, 1, "12.2"},  {12.45, 1, "12.4"},
        {12.351, 1, "12.4"}, {0.15, 1, "0.2"},
        {0.05, 1, "0"},      {99.95, 1, "100"},
        {9.96, 1, "10"},     {1.0, 1, "1"},
        {2.5, 0, "2"},       {3.5, 0, "4"},
        {0.5, 0, "0"},       {1e-7, 1, "0"},
        {123.0, 0, "123"},   {1e21, 0, "1000000000000000000000"},
        {-1.5, 0, "-2"},     {-2.5, 0, "-2"},
        {-0.4, 0, "0"},      {-0.04, 1, "0"},
        {-0.0, 0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDecimal(c.value, english, c.fractionDigits, false), c.expected)
            << c.value << " with " << c.fractionDigits << " fraction digits";
    }
}

TEST(NumberFormatting, SeparatorsComeFromTheLocale) {
    EXPECT_EQ(formatDecimal(1234567.25, english, 1, true), "1,234,567.2");
    EXPECT_EQ(formatDecimal(1234567.25, german, 1, true), "1.234.567,2");
    EXPECT_EQ(formatDecimal(1234567.25, german, 1, false), "1234567,2");
    EXPECT_EQ(formatDecimal(999, english, 0, true), "999");
    EXPECT_EQ(formatDecimal(std::nan(""), english, 0, false), "NaN");
}

TEST(NumberFormatting, PercentagesMultiplyInDecimal) {
    struct Case {
        double fraction;
        const char* expected;
    };
    // Ties go both ways: 0.005 is 0.5 percent and falls to 0, while 0.015 is 1.5 and rises to 2.
    const Case cases[] = {
        {0.575, "58%"},  // 57.49999… in binary; the written 0.575 is a tie and rounds to the even 58
        {0.565, "56%"}, {0.4237, "42%"}, {1.0, "100%"}, {0.0, "0%"}, {0.005, "0%"}, {0.015, "2%"}, {-0.0, "0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatPercent(c.fraction, english), c.expected) << c.fraction;
    EXPECT_EQ(formatPercent(0.4237, german, 1), "42,4%");
}

TEST(CompactStatusNumber, WorkedExamples) {
    struct Case {
        std::optional<double> value;
        bool compact;
        const char* number;
        const char* suffix;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The unit depends on the rounded value: 999.4 stays 999, but 999.5 would round to 1000 and
    // becomes 1K. One decimal is kept below 100 of a unit, none from there on or in compact form.
    // Past the last unit the number stops at 999, so 5e15, which is 5000T, gives 999T. Absent,
    // non-finite and negative values give a dash, though negative zero counts as 0.
    const Case cases[] = {
        {0, false, "0", ""},          {512, false, "512", ""},          {999.4, false, "999", ""},
        {999.5, false, "1", "K"},     {1234, false, "1.2", "K"},        {12'350, false, "12.4", "K"},
        {99'949, false, "99.9", "K"}, {99'950, false, "100", "K"},      {999'499, false, "999", "K"},
        {999'500, false, "1", "M"},   {123'456'789, false, "123", "M"}, {2.5e9, false, "2.5", "G"},
        {7.25e12, false, "7.2", "T"}, {5e15, false, "999", "T"},        {1234, true, "1", "K"},
        {99'949, true, "100", "K"},   {std::nullopt, false, "—", ""},   {std::nan(""), false, "—", ""},
        {inf, false, "—", ""},        {-inf, false, "—", ""},           {-1, false, "—", ""},
        {-0.0, false, "0", ""},
    };
    for (const auto& c : cases) {
        auto formatted = CompactStatusNumber::format(c.value, english, c.compact);
        EXPECT_EQ(formatted, (CompactStatusNumber{c.number, c.suffix}))
            << (c.value ? std::to_string(*c.value) : "absent") << (c.compact ? " compact" : "") << " gave "
            << formatted.number << formatted.suffix;
    }
    EXPECT_EQ(CompactStatusNumber::format(1234, german, false), (CompactStatusNumber{"1,2", "K"}));
}
