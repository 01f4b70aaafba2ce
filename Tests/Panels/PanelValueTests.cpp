/*
 * Pins the exact text the panel shows for numbers, case by case: byte counts, capacities, rates,
 * percentages and pressure levels through PanelFormat, then trend values through label, which
 * picks the style from a PanelValue. Each test walks a table of inputs and expected strings and
 * prints the input on failure. The tables sit mostly on edges, such as halves, unit changes, unset
 * or non-finite input and counts beyond the signed range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/Panels/PanelValue.h"

using namespace vexa;

namespace {

const Locale english;
// The decimal separator comes first and the grouping separator second, so 1'234'567'890 bytes read
// "1,23 GB".
const Locale german{",", "."};
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

TEST(PanelFormat, ByteCountsAreDecimalFileSizes) {
    struct Case {
        std::uint64_t count;
        const char* expected;
    };
    // Kilobytes show no decimals, megabytes up to one and larger units up to two, with trailing
    // zeros dropped. The unit is settled after rounding: 999'950'000 would round to 1000.0 MB, so
    // it reads "1 GB".
    const std::vector<Case> cases = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1500, "2 KB"},  // halves round to even
        {2500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // would round to 1,000 KB
        {1'000'000, "1 MB"},
        {1'250'000, "1.2 MB"},
        {1'350'000, "1.4 MB"},
        {999'950'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {17'179'869'184, "17.18 GB"},
        {1'000'000'000'000, "1 TB"},
        {2'500'000'000'000'000, "2.5 PB"},
        // Beyond the signed range the count is lowered to 2^63 − 2048 before it is shown.
        {std::numeric_limits<std::uint64_t>::max(), "9.22 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(PanelFormat::bytes(c.count, english), c.expected) << c.count;
    EXPECT_EQ(PanelFormat::bytes(std::nullopt, english), "—");
    EXPECT_EQ(PanelFormat::bytes(1'234'567'890, german), "1,23 GB");
}

TEST(PanelFormat, CapacitiesAndRatesRejectWhatTheyCannotShow) {
    EXPECT_EQ(PanelFormat::capacity(std::nullopt, english), "—");
    EXPECT_EQ(PanelFormat::capacity(-1, english), "—");
    EXPECT_EQ(PanelFormat::capacity(0, english), "Zero KB");
    EXPECT_EQ(PanelFormat::capacity(494'384'795'648, english), "494.38 GB");
    // The largest signed value is about 9.22 times 10^18, so it still has a text of its own.
    EXPECT_EQ(PanelFormat::capacity(std::numeric_limits<std::int64_t>::max(), english), "9.22 EB");

    struct Case {
        std::optional<double> rate;
        const char* expected;
    };
    const std::vector<Case> rates = {
        {std::nullopt, "—"},     {-1, "—"},
        {notANumber, "—"},       {infinity, "—"},
        {-infinity, "—"},        {0, "Zero KB/s"},
        {0.9, "Zero KB/s"},  // counts are truncated toward zero
        {1.9, "1 byte/s"},       {512, "512 bytes/s"},
        {1'500'000, "1.5 MB/s"}, {1e30, "9.22 EB/s"},  // far beyond any count: lowered, never overflowed
    };
    for (const auto& c : rates) EXPECT_EQ(PanelFormat::rate(c.rate, english), c.expected) << c.rate.value_or(-42);
}

TEST(PanelFormat, PercentagesAreWholeNumbersOfTheLocale) {
    struct Case {
        std::optional<double> fraction;
        const char* expected;
    };
    // Halves go to the even number: 0.005 is 0.5 percent and reads "0%", while 0.015 is 1.5
    // percent and reads "2%". Negative fractions are shown, unlike negative rates and capacities,
    // which become dashes.
    const std::vector<Case> cases = {
        {std::nullopt, "—"}, {notANumber, "—"}, {infinity, "—"}, {-0.1, "-10%"}, {0, "0%"},           {0.4236, "42%"},
        {0.996, "100%"},     {0.005, "0%"},     {0.015, "2%"},   {2.5, "250%"},  {123.45, "12,345%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelFormat::percent(c.fraction, english), c.expected) << c.fraction.value_or(-42);
    // The third locale field is the text put after the number, here a no-break space and the
    // percent sign.
    EXPECT_EQ(PanelFormat::percent(0.42, Locale{",", "\u00a0", "\u00a0%"}), "42\u00a0%");
}

TEST(PanelFormat, PressureLevels) {
    EXPECT_EQ(PanelFormat::pressure(std::nullopt), "—");
    EXPECT_EQ(PanelFormat::pressure(MemoryPressure::normal), "Normal");
    EXPECT_EQ(PanelFormat::pressure(MemoryPressure::warning), "Warning");
    EXPECT_EQ(PanelFormat::pressure(MemoryPressure::critical), "Critical");
}

TEST(PanelValueLabel, LabelsTrendValuesByFormat) {
    struct Case {
        PanelValue format;
        double value;
        const char* expected;
    };
    // Trend percentages keep one decimal, so 0.996 reads "99.6%" where PanelFormat::percent gives
    // "100%". Pressure values are split at 0.5 and 1.5, each limit belonging to the higher level;
    // a NaN, which compares false with every limit, is expected in the last one.
    const std::vector<Case> cases = {
        {PanelValue::percent, 0.4236, "42.4%"},
        {PanelValue::percent, 0.42, "42%"},
        {PanelValue::percent, 0.996, "99.6%"},
        {PanelValue::percent, -0.5, "-50%"},
        {PanelValue::bytes, -1, "—"},
        {PanelValue::bytes, 2'000'000, "2 MB"},
        {PanelValue::rate, -1, "—"},
        {PanelValue::rate, infinity, "—"},
        {PanelValue::rate, 2048, "2 KB/s"},
        {PanelValue::pressure, -1, "Normal"},
        {PanelValue::pressure, 0.49, "Normal"},
        {PanelValue::pressure, 0.5, "Warning"},
        {PanelValue::pressure, 1.49, "Warning"},
        {PanelValue::pressure, 1.5, "Critical"},
        {PanelValue::pressure, 2, "Critical"},
        {PanelValue::pressure, notANumber, "Critical"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(label(c.format, c.value, english), c.expected) << static_cast<int>(c.format) << " " << c.value;
    EXPECT_EQ(label(PanelValue::percent, 0.4236, german), "42,4%");
}
