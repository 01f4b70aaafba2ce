#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>

#include "Vexa/StatusItems/VexaRoute.h"

namespace vexa {

void PrintTo(const VexaRoute& route, std::ostream* os) {
    static constexpr const char* names[] = {"settings", "panel", "show", "hide"};
    *os << names[static_cast<int>(route.kind)] << "(" << route.itemID << ")";
}

}  // namespace vexa

using namespace vexa;

namespace {

using Kind = VexaRoute::Kind;

const std::string id64 = "mbi-" + std::string(64, 'a');
const std::string id65 = "mbi-" + std::string(65, 'a');

struct Case {
    std::string url;
    std::optional<VexaRoute> expected;
};
const std::optional<VexaRoute> none;

void expectRoutes(std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(VexaRoute::parse(c.url), c.expected);
    }
}

TEST(VexaRoute, TheFourFormsWhereOnlyTheSchemeIgnoresLetterCase) {
    expectRoutes({
        {"vexa://settings", VexaRoute{Kind::settings, ""}},
        {"VEXA://settings", VexaRoute{Kind::settings, ""}},
        {"VeXa://settings", VexaRoute{Kind::settings, ""}},
        {"vexa://panel/mbi-1", VexaRoute{Kind::panel, "mbi-1"}},
        {"vexa://show/mbi-1", VexaRoute{Kind::show, "mbi-1"}},
        {"vexa://hide/mbi-1", VexaRoute{Kind::hide, "mbi-1"}},
        {"vexa://hide/mbi---", VexaRoute{Kind::hide, "mbi---"}},
        {"vexa://Settings", none},
        {"vexa://SETTINGS", none},
        {"vexa://Panel/mbi-1", none},
        {"vexa://panel/mbi-ABC", none},
        {"vexa://panel/MBI-1", none},
    });
}

TEST(VexaRoute, SettingsTakesNoPathTheOthersExactlyOneComponent) {
    expectRoutes({
        {"vexa://settings/", none},
        {"vexa://settings/x", none},
        {"vexa://settings/mbi-1", none},

        // One path component, with at most a trailing slash after it.
        {"vexa://panel/mbi-1/", VexaRoute{Kind::panel, "mbi-1"}},
        {"vexa://panel/", none},
        {"vexa://panel", none},
        {"vexa://panel//", none},
        {"vexa://panel//mbi-1", none},
        {"vexa://panel/mbi-1//", none},
        {"vexa://show/mbi-1/extra", none},
        {"vexa://show/mbi-1/mbi-2", none},
        {"vexa://panel/./mbi-1", none},
        {"vexa://panel/x/../mbi-1", none},
    });
}

TEST(VexaRoute, TheComponentMustDecodeToAnItemIdentifier) {
    expectRoutes({
        {"vexa://panel/other", none},
        {"vexa://panel/mbi-", none},
        {"vexa://panel/mbi_1", none},
        {"vexa://panel/" + id64, VexaRoute{Kind::panel, id64}},
        {"vexa://panel/" + id65, none},
        {"vexa://panel/mbi-%61b%2dc", VexaRoute{Kind::panel, "mbi-ab-c"}},
        {"vexa://panel/mbi-1%2Fx", none},
        {"vexa://panel/mbi-1%2f", none},
        {"vexa://panel/%2Fmbi-1", none},
        {"vexa://panel/mbi-1%00", none},
        {"vexa://panel/mbi-%00x", none},
        {"vexa://panel/mbi-%41", none},
        {"vexa://panel/mbi-1%", none},
        {"vexa://panel/mbi-1%6", none},
        {"vexa://panel/mbi-%zz", none},
    });
}

TEST(VexaRoute, AnyComponentBesidesSchemeHostAndPathRejectsEvenWhenEmpty) {
    expectRoutes({
        {"vexa://hide/mbi-1?x=1", none},
        {"vexa://hide/mbi-1?", none},
        {"vexa://settings?", none},
        {"vexa://hide/mbi-1#top", none},
        {"vexa://hide/mbi-1#", none},
        {"vexa://settings#", none},
        {"vexa://hide:80/mbi-1", none},
        {"vexa://hide:/mbi-1", none},
        {"vexa://settings:80", none},
        {"vexa://me@hide/mbi-1", none},
        {"vexa://me:secret@hide/mbi-1", none},
        {"vexa://@hide/mbi-1", none},
    });
}

TEST(VexaRoute, OtherHostsAndSchemesReject) {
    expectRoutes({
        {"vexa://open/mbi-1", none},
        {"vexa:mbi-1", none},
        {"vexa:/panel/mbi-1", none},
        {"vexa:///mbi-1", none},
        {"vexa://%70anel/mbi-1", none},
        {"https://panel/mbi-1", none},
        {"vexas://panel/mbi-1", none},
        {"://panel/mbi-1", none},
        {"panel/mbi-1", none},
        {"", none},
    });
}

TEST(VexaRoute, BytesAURLCannotHoldLiterallyReject) {
    expectRoutes({
        {"vexa://panel/mbi-1 ", none},
        {" vexa://settings", none},
        {"vexa://panel/mbi-\xc3\xa9", none},
        {std::string("vexa://panel/mbi-1\0", 19), none},
    });
}

}  // namespace
