/*
 * Checks the string-backed identifiers AppID, VisibilityOwner and AttentionLevel through their
 * JSON form. Each is read from a bare JSON string, keeps that text as it is and writes it back,
 * whether or not it has a named constant. Further tests cover equality and hashing by text, the
 * error codes for other JSON types, and the schema number that stays out of the JSON.
 */
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>
#include <vector>

#include "OstrelLink/Identifiers.h"
#include "OstrelLink/JSONCoding.h"

using namespace ostrellink;

namespace {

template <typename T>
std::string encoded(const T& value) {
    return LinkJSON::encoder().encode(value);
}

template <typename T>
T decoded(const std::string& text) {
    return LinkJSON::decoder().decode<T>(text);
}

}  // namespace

TEST(Identifiers, AppIDAndOwnerKeepAnyTextAndWriteItBack) {
    EXPECT_EQ(decoded<AppID>("\"vexa\""), AppID::vexa);
    // Matching is by exact case, and the differing text is kept, not normalized.
    EXPECT_NE(decoded<AppID>("\"Vexa\""), AppID::vexa);
    EXPECT_EQ(encoded(decoded<AppID>("\"Vexa\"")), "\"Vexa\"");
    EXPECT_EQ(encoded(AppID{""}), "\"\"");
    EXPECT_EQ(encoded(AppID::vintry), "\"vintry\"");

    EXPECT_EQ(encoded(VisibilityOwner::vexaSmart), "\"vexa-smart\"");
    EXPECT_EQ(decoded<VisibilityOwner>("\"vexa-smart\""), VisibilityOwner::vexaSmart);
    EXPECT_EQ(decoded<VisibilityOwner>("\"someone-else\"").rawValue, "someone-else");
    EXPECT_EQ(VisibilityOwner::user.rawValue, "user");
    EXPECT_EQ(VisibilityOwner::ferrow.rawValue, "ferrow");
}

TEST(Identifiers, AttentionLevelNamesOnlyTheExactTexts) {
    struct Case {
        const char* text;
        AttentionLevel::Case kind;
    };
    // The kind follows from an exact match of the text: "critical" is named, "Critical" is
    // unknown. The raw text and the written JSON stay the same in both cases.
    for (const Case& c :
         {Case{"info", AttentionLevel::Case::info}, Case{"warning", AttentionLevel::Case::warning},
          Case{"critical", AttentionLevel::Case::critical}, Case{"Critical", AttentionLevel::Case::unknown},
          Case{"urgent", AttentionLevel::Case::unknown}, Case{"", AttentionLevel::Case::unknown}}) {
        const std::string json = std::string("\"") + c.text + "\"";
        const auto level = decoded<AttentionLevel>(json);
        EXPECT_EQ(level.kind(), c.kind) << c.text;
        EXPECT_EQ(level.rawValue(), c.text);
        EXPECT_EQ(encoded(level), json);
    }
    EXPECT_EQ(AttentionLevel("warning"), AttentionLevel::warning);
}

TEST(Identifiers, AnUnknownLevelWithANamedTextEqualsTheNamedLevel) {
    // The factory forces the kind to unknown although the text has a name, which decoding "info"
    // would not do.
    const auto made = AttentionLevel::unknown("info");
    EXPECT_EQ(made.kind(), AttentionLevel::Case::unknown);
    EXPECT_EQ(made, AttentionLevel::info);
    EXPECT_NE(made, AttentionLevel::warning);
    // Equal values must hash equally, or a hash set could hold both.
    EXPECT_EQ(std::hash<AttentionLevel>{}(made), std::hash<AttentionLevel>{}(AttentionLevel::info));

    std::unordered_set<AttentionLevel> levels{AttentionLevel::info, made, AttentionLevel("urgent")};
    // Three values go in, but info and the made level share a text, which leaves info and urgent.
    EXPECT_EQ(levels.size(), 2u);
    std::unordered_set<AppID> apps{AppID::vexa, AppID{"vexa"}, AppID::ferrow};
    EXPECT_EQ(apps.size(), 2u);
}

TEST(Identifiers, OnlyAJSONStringReads) {
    struct Case {
        const char* json;
        std::int64_t code;
    };
    // Null has its own code, valueNotFound; any other non-string here is a typeMismatch.
    for (const Case& c : {Case{"3", LinkError::typeMismatch}, Case{"true", LinkError::typeMismatch},
                          Case{"{}", LinkError::typeMismatch}, Case{"[\"vexa\"]", LinkError::typeMismatch},
                          Case{"null", LinkError::valueNotFound}}) {
        for (const auto& read : std::vector<std::function<void()>>{[&] { decoded<AppID>(c.json); },
                                                                   [&] { decoded<VisibilityOwner>(c.json); },
                                                                   [&] { decoded<AttentionLevel>(c.json); }}) {
            try {
                read();
                // Without this line, a read that wrongly succeeded would pass unnoticed, since the
                // checks sit in the catch block.
                ADD_FAILURE() << c.json << " was read";
            } catch (const LinkError& e) {
                EXPECT_EQ(e.domain(), LinkError::decodingDomain) << c.json;
                EXPECT_EQ(e.code(), c.code) << c.json;
            }
        }
    }
}

TEST(Identifiers, SchemaIsOneAndNotWritten) {
    EXPECT_EQ(AppID::vexa.schema, 1);
    EXPECT_EQ(VisibilityOwner::user.schema, 1);
    EXPECT_EQ(AttentionLevel::critical.schema, 1);
    // The schema is a property of the type in code; the JSON stays a bare string with no object
    // around it.
    EXPECT_EQ(encoded(AttentionLevel::critical), "\"critical\"");
}
