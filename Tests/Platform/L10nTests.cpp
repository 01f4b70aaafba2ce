/*
 * Checks how localized texts are looked up and filled in. A key stands for itself until a
 * translator is installed, and %@ and %lld take the arguments from left to right. The translator
 * is global state, so the fixture removes it after each of its tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "Vexa/Platform/L10n.h"

using namespace vexa;

namespace {

std::string shouting(const std::string& key) { return "[" + key + "]"; }

class L10nTranslator : public ::testing::Test {
protected:
    void TearDown() override { L10n::setTranslator(nullptr); }
};

}  // namespace

TEST(L10nFormat, FillsPlaceholdersInOrder) {
    struct Case {
        std::string pattern;
        std::string expected;
    };
    const Case cases[] = {
        {"%@ of %lld items", "Disk of 3 items"},
        {"%lld then %@", "Disk then 3"},  // arguments follow the placeholders' order, not their kinds
        {"no placeholders", "no placeholders"},
        {"%@%@%@", "Disk3%@"},  // a placeholder beyond the last argument stays
        {"100% %d %lld", "100% %d Disk"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // %d is no placeholder, so in "100% %d %lld" the first argument goes to %lld. Arguments
        // left over are ignored.
        EXPECT_EQ(L10n::format(c.pattern, {"Disk", 3}), c.expected) << c.pattern;
    }
}

TEST(L10nFormat, DoesNotRescanSubstitutedText) {
    // The inserted "%@" is passed over and "B" reaches the second placeholder; a rescan would give
    // "B and %@".
    EXPECT_EQ(L10n::format("%@ and %@", {"%@", "B"}), "%@ and B");
    EXPECT_EQ(L10n::format("%lld", {-42LL}), "-42");
}

TEST_F(L10nTranslator, KeyStandsForItselfWithoutTranslator) {
    EXPECT_EQ(L10n::text("Free space"), "Free space");
    EXPECT_EQ(L10n::text("%lld processes", 12), "12 processes");
}

TEST_F(L10nTranslator, InstalledTranslatorIsAskedBeforeFormatting) {
    L10n::setTranslator(&shouting);
    EXPECT_EQ(L10n::text("Free space"), "[Free space]");
    EXPECT_EQ(L10n::text("%@ rule.", std::string("CPU")), "[CPU rule.]");
    L10n::setTranslator(nullptr);
    EXPECT_EQ(L10n::text("Free space"), "Free space");
}
