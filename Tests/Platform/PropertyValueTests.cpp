/*
 * Pins how PropertyValue reads back and prints what it holds: a read of an unrelated kind comes
 * back empty, while integers and doubles can be read as each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vexa/Platform/PropertyValue.h"

namespace vexa {
namespace {

TEST(PropertyValue, TypedReadsNeverConvertAcrossKinds) {
    PropertyValue flag(true), count(std::int64_t{-7}), ratio(2.75), text("12"), map(PropertyMap{{"a", 1}});
    EXPECT_FALSE(flag.isNumber());
    EXPECT_FALSE(flag.doubleValue());
    EXPECT_FALSE(text.integerValue());
    EXPECT_FALSE(count.boolean());
    EXPECT_EQ(count.doubleValue(), -7.0);
    // The fraction is cut off towards zero: 2.75 gives 2 and -2.75 gives -2, where rounding down
    // would give -3.
    EXPECT_EQ(ratio.integerValue(), 2);
    EXPECT_EQ(PropertyValue(-2.75).integerValue(), -2);
    EXPECT_EQ(findProperty(*map.map(), "a")->integerValue(), 1);
    EXPECT_EQ(findProperty(*map.map(), "b"), nullptr);
}

TEST(PropertyValue, DoublesOutsideTheIntegerRangeAreClamped) {
    // Casting a double this large straight to an integer is undefined in C++, so the limits are
    // expected instead. NaN is near neither limit and reads as 0.
    EXPECT_EQ(PropertyValue(1e300).integerValue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(PropertyValue(-1e300).integerValue(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(PropertyValue(std::nan("")).integerValue(), 0);
}

TEST(PropertyValue, Descriptions) {
    EXPECT_EQ(PropertyValue(true).description(), "1");
    EXPECT_EQ(PropertyValue(-1500).description(), "-1500");
    EXPECT_EQ(PropertyValue(12.5).description(), "12.5");
    EXPECT_EQ(PropertyValue(0.1).description(), "0.1");
    EXPECT_EQ(PropertyValue("AC Power").description(), "AC Power");
    // Two hex digits per byte, so 0x0A keeps its leading zero.
    EXPECT_EQ(PropertyValue(PropertyBytes{0x0A, 0xFF}).description(), "<0aff>");
    EXPECT_EQ(PropertyValue(PropertyMap{{"a", 1}, {"b", "x"}}).description(), "{a = 1; b = x}");
}

}  // namespace
}  // namespace vexa
