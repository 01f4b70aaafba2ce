/*
 * Checks how identifiers are read from text, written back and made at random. Upper and lower case
 * read as the same value, and text always comes out in upper case.
 */
#include <gtest/gtest.h>

#include <set>

#include "Vexa/Platform/UUID.h"

using vexa::UUID;

TEST(UUID, TextIsUpperCaseWhateverCaseWasRead) {
    const auto upper = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000000");
}

TEST(UUID, OnlyTheHyphenatedHexadecimalFormReads) {
    // The last entry has the right length and characters but a hyphen one place early, so
    // positions count too. The leading blank must not be skipped as number parsers often do.
    for (const char* text : {
             "",
             "E621E1F8C36C495A93FC0C247A3E6E5F",
             "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
             "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
             " 621E1F8-C36C-495A-93FC-0C247A3E6E5F",
             "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",
         }) {
        EXPECT_EQ(UUID::parse(text), std::nullopt) << text;
    }
}

TEST(UUID, RandomIdentifiersAreVersion4AndDistinct) {
    std::set<UUID> seen;
    for (int i = 0; i < 100; ++i) {
        const UUID id = UUID::random();
        const std::string& text = id.uuidString();
        EXPECT_EQ(UUID::parse(text), id);
        // Character 14 is the version digit. Character 19 starts with the variant bits 10, which
        // leaves 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}
