/*
 * Checks the metric part vocabulary, the titles shown for it, and a single menu bar item built
 * from parts: its name, symbol, mark, identifier and JSON form. Many cases are tables of input and
 * expected result run through a loop, with the row's own text added to the failure message so that
 * a broken row can be found. Items come from testItem, and the mark test relies on its default
 * display and layout. The translator set through L10n outlives the test that installs it, so that
 * test also has to clear it again. Rules about which parts may share an item are left to the store
 * tests; a lone item accepts two parts of one domain.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Tests/Support/ItemConfigs.h"
#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/Platform/L10n.h"

using vexa::testing::testItem;

using namespace vexa;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Stands in for a translation: text that went through the translator carries angle brackets, so
// "GPU" comes back as "<GPU>", while text that bypassed it stays bare.
std::string bracketed(const std::string& key) { return "<" + key + ">"; }

}  // namespace

TEST(MetricPart, VocabularyTable) {
    struct Row {
        MetricPart part;
        std::string raw;
        MetricID domain;
        std::string wire;
        std::string title;
    };
    // Rows must stand in the order of allMetricParts, because the loop below pairs the two by
    // index. A new part needs a row at the same position.
    const std::vector<Row> rows = {
        {MetricPart::cpuTotal, "cpuTotal", MetricID::cpu, "total", "Total usage"},
        {MetricPart::memoryUsed, "memoryUsed", MetricID::memory, "used", "Used"},
        {MetricPart::memoryPressure, "memoryPressure", MetricID::memory, "pressure", "Pressure"},
        {MetricPart::networkDown, "networkDown", MetricID::network, "down", "Download"},
        {MetricPart::networkUp, "networkUp", MetricID::network, "up", "Upload"},
        {MetricPart::networkBoth, "networkBoth", MetricID::network, "both", "Download and upload"},
        {MetricPart::diskRead, "diskRead", MetricID::disk, "read", "Read"},
        {MetricPart::diskWrite, "diskWrite", MetricID::disk, "write", "Write"},
        {MetricPart::diskFree, "diskFree", MetricID::disk, "free", "Free space"},
        {MetricPart::batteryPercent, "batteryPercent", MetricID::battery, "percent", "Charge"},
        {MetricPart::gpuUsage, "gpuUsage", MetricID::gpu, "usage", "Usage"},
    };
    // A fatal check, since the loop indexes allMetricParts by the row count: with fewer parts than
    // rows it would read past the end, and with more parts the extra ones would go unchecked.
    ASSERT_EQ(rows.size(), allMetricParts.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(allMetricParts[i], row.part) << "declaration order at " << i;
        EXPECT_EQ(toRaw(row.part), row.raw);
        // Together with the line above this makes the raw name a round trip, which the JSON form
        // needs because it stores parts by that name.
        EXPECT_EQ(metricPartFromRaw(row.raw), row.part);
        EXPECT_EQ(metricID(row.part), row.domain) << row.raw;
        EXPECT_EQ(wirePart(row.part), row.wire) << row.raw;
        EXPECT_EQ(title(row.part), row.title) << row.raw;
    }
    // Near misses for cpuTotal: the domain's name, two wrong spellings in case, the wire word and
    // nothing at all. Parsing has to match the raw name exactly and answer with nullopt instead of
    // throwing.
    for (std::string raw : {"cpu", "CPUTotal", "cputotal", "total", ""}) {
        EXPECT_EQ(metricPartFromRaw(raw), std::nullopt) << raw;
    }
}

TEST(MetricPart, PrimaryPartOfEachSampledDomain) {
    // The order counts as well as the content. Migration of older settings in the store creates
    // its one-part items in this order.
    EXPECT_EQ(std::vector<MetricPart>(primaryMetricParts.begin(), primaryMetricParts.end()),
              (std::vector<MetricPart>{MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::networkBoth,
                                       MetricPart::diskFree, MetricPart::batteryPercent, MetricPart::gpuUsage}));
    EXPECT_EQ(primaryPart(MetricID::network), MetricPart::networkBoth);
    EXPECT_EQ(primaryPart(MetricID::disk), MetricPart::diskFree);
    // These domains have no part that could stand for them, so callers must handle an empty
    // result. The store makes no item for a launch metric such as sensors, but treats combined as
    // a case of its own.
    for (MetricID none :
         {MetricID::sensors, MetricID::power, MetricID::processes, MetricID::netproc, MetricID::combined}) {
        EXPECT_EQ(primaryPart(none), std::nullopt) << toRaw(none);
    }
}

TEST(MetricTitle, DomainTitlesAndUntranslatedRawNames) {
    // From here to the reset, translated titles are told apart from raw names by their brackets.
    // The checks in between are EXPECT, which lets the test go on after a failure, so the reset is
    // still reached and later tests get plain English.
    L10n::setTranslator(&bracketed);
    EXPECT_EQ(metricTitle(MetricID::combined), "<Meridune>");
    EXPECT_EQ(metricTitle(MetricID::gpu), "<GPU>");
    // These three have no title to translate and fall back to the raw name, hence no brackets even
    // with a translator installed.
    EXPECT_EQ(metricTitle(MetricID::power), "power");
    EXPECT_EQ(metricTitle(MetricID::processes), "processes");
    EXPECT_EQ(metricTitle(MetricID::netproc), "netproc");
    // Each domain title is translated on its own and the " + " is added afterwards, so the
    // separator stays outside the brackets.
    EXPECT_EQ(testItem({MetricPart::cpuTotal, MetricPart::memoryUsed}).defaultName(), "<CPU> + <Memory>");
    L10n::setTranslator(nullptr);

    // Without a translator the English key itself is the text, which is what the remaining
    // expectations and the other tests compare with.
    EXPECT_EQ(metricTitle(MetricID::sensors), "Sensors");
    EXPECT_EQ(title(MenuBarDisplay::text), "Number");
    EXPECT_EQ(title(MenuBarDisplay::iconText), "Icon + Number");
    EXPECT_EQ(title(MenuBarLayout::inline_), "Inline");
    EXPECT_EQ(title(MenuBarLayout::stacked), "Stacked");
}

TEST(MenuBarItemConfig, DefaultNameAndDomains) {
    // The name is made of domain titles, not part titles: diskFree contributes "Disk", not "Free
    // space".
    MenuBarItemConfig three = testItem({MetricPart::networkBoth, MetricPart::diskFree, MetricPart::gpuUsage});
    EXPECT_EQ(three.defaultName(), "Network + Disk + GPU");
    EXPECT_EQ(three.metricIDs(), (std::vector<MetricID>{MetricID::network, MetricID::disk, MetricID::gpu}));

    // Duplicates are kept: an unsaved item may still hold two parts of one domain.
    MenuBarItemConfig twice = testItem({MetricPart::diskRead, MetricPart::diskWrite});
    EXPECT_EQ(twice.metricIDs(), (std::vector<MetricID>{MetricID::disk, MetricID::disk}));
    EXPECT_EQ(twice.defaultName(), "Disk + Disk");

    // An item without parts cannot be saved, yet these accessors must still cope with one and
    // return empty results.
    MenuBarItemConfig empty = testItem({});
    EXPECT_EQ(empty.defaultName(), "");
    EXPECT_TRUE(empty.metricIDs().empty());
}

TEST(MenuBarItemConfig, SymbolFollowsFirstPart) {
    // The symbol depends on the domain of the part, so parts of one domain share it: the three
    // network parts all give "wifi".
    const std::vector<std::pair<MetricPart, std::string>> table = {
        {MetricPart::cpuTotal, "cpu"},
        {MetricPart::memoryUsed, "memorychip"},
        {MetricPart::memoryPressure, "memorychip"},
        {MetricPart::networkDown, "wifi"},
        {MetricPart::networkUp, "wifi"},
        {MetricPart::networkBoth, "wifi"},
        {MetricPart::diskRead, "internaldrive"},
        {MetricPart::diskWrite, "internaldrive"},
        {MetricPart::diskFree, "internaldrive"},
        {MetricPart::batteryPercent, "battery.75percent"},
        {MetricPart::gpuUsage, "gpu"},
    };
    for (const auto& [part, symbol] : table) {
        // The second part is a decoy. For diskRead the answer must be "internaldrive"; an
        // implementation that looked at the last part would say "cpu". The cpuTotal row alone
        // cannot tell the two apart.
        EXPECT_EQ(testItem({part, MetricPart::cpuTotal}).symbol(), symbol) << toRaw(part);
    }
    // With no first part to follow, a fixed symbol takes over.
    EXPECT_EQ(testItem({}).symbol(), dialSymbol);
}

TEST(MenuBarItemConfig, ProductMarkOnlyForStackedIconCombined) {
    const std::vector<MetricPart> combined = {MetricPart::cpuTotal, MetricPart::memoryUsed};
    // Passes only because testItem defaults to icon with number and stacked layout. The cases
    // below change one thing at a time: the order of the parts, the display, the layout, one of
    // the parts, or their number.
    EXPECT_TRUE(testItem(combined).showsMeriduneMark());
    EXPECT_FALSE(testItem({MetricPart::memoryUsed, MetricPart::cpuTotal}).showsMeriduneMark());
    EXPECT_FALSE(testItem(combined, MenuBarDisplay::text).showsMeriduneMark());
    EXPECT_FALSE(testItem(combined, MenuBarDisplay::iconText, MenuBarLayout::inline_).showsMeriduneMark());
    EXPECT_FALSE(testItem({MetricPart::cpuTotal, MetricPart::memoryPressure}).showsMeriduneMark());
    EXPECT_FALSE(testItem({MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::gpuUsage}).showsMeriduneMark());
}

TEST(MenuBarItemConfig, ItemIdentifierRule) {
    // Valid means the prefix "mbi-" and then 1 to 64 characters out of lower case letters, digits
    // and hyphens. The rows with 64 and 65 characters pin the upper limit, and "mbi--" shows that
    // a hyphen alone is enough.
    const std::vector<std::pair<std::string, bool>> table = {
        {"mbi-", false},
        {"mbi-" + std::string(64, 'a'), true},
        {"mbi-" + std::string(65, 'a'), false},
        {"mbi-" + std::string(64, '-'), true},
        {"mbi--", true},
        {"mbi-benchmark-combined", true},
        {"MBI-abc", false},
        {"mbi-abC", false},
        {"mbi-a_b", false},
        {"mbi-a b", false},
        {"mbi-caf\xc3\xa9", false},  // UTF-8 bytes outside a to z
        {"xmbi-abc", false},
        {"", false},
    };
    for (const auto& [candidate, valid] : table) {
        EXPECT_EQ(MenuBarItemConfig::isItemID(candidate), valid) << candidate;
    }
    // The length is passed explicitly because the literal holds a NUL. Without the 7 the string
    // would end at "mbi-a", which is valid, and the case would test nothing.
    EXPECT_FALSE(MenuBarItemConfig::isItemID(std::string("mbi-a\0b", 7)));
}

TEST(MenuBarItemConfig, NewIdentifiersAreLowerCaseVersion4UUIDs) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = MenuBarItemConfig::newItemID();
        ASSERT_TRUE(MenuBarItemConfig::isItemID(id)) << id;
        // 40 is the prefix of 4 plus the 36 characters of a UUID. Fatal, because the lines below
        // index up to position 27.
        ASSERT_EQ(id.size(), 40u) << id;
        // UUID hyphens sit at 8, 13, 18 and 23; the prefix shifts them by 4 to 12, 17, 22 and 27.
        for (std::size_t dash : {12u, 17u, 22u, 27u}) EXPECT_EQ(id[dash], '-') << id;
        // Position 14 of the UUID, shifted by 4, holds the version digit.
        EXPECT_EQ(id[18], '4') << id;
        // Position 19 of the UUID, shifted by 4, holds the variant, which for this kind of UUID is
        // one of 8, 9, a or b. Upper case A or B would already have failed isItemID.
        EXPECT_NE(std::string("89ab").find(id[23]), std::string::npos) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so a single repeated identifier would leave fewer than 200.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(MenuBarItemConfig, CombinedItemHasFreshIdentifierEachTime) {
    // The argument becomes the item's visible flag. Nothing else but the identifier is expected to
    // differ between two calls.
    MenuBarItemConfig first = MenuBarItemConfig::combined(false);
    MenuBarItemConfig second = MenuBarItemConfig::combined(true);
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(MenuBarItemConfig::isItemID(first.id));
    EXPECT_EQ(first.name, "");
    // The order matters here: with memory first the item would lose its mark, which the last line
    // of this test checks.
    EXPECT_EQ(first.metrics, (std::vector<MetricPart>{MetricPart::cpuTotal, MetricPart::memoryUsed}));
    EXPECT_EQ(first.display, MenuBarDisplay::iconText);
    EXPECT_EQ(first.layout, MenuBarLayout::stacked);
    EXPECT_FALSE(first.visible);
    EXPECT_TRUE(second.visible);
    EXPECT_TRUE(first.showsMeriduneMark());
}

TEST(MenuBarItemConfigJSON, EncodesMembersInDeclarationOrder) {
    MenuBarItemConfig config =
        testItem({MetricPart::networkDown, MetricPart::diskFree}, MenuBarDisplay::text, MenuBarLayout::inline_);
    config.name = "Up/Down";
    config.visible = false;
    // ordered_json keeps members in the order they were added. Plain json sorts its keys and would
    // put "display" before "id", so the text comparison would fail.
    ordered_json j = config;
    EXPECT_EQ(j.dump(), R"({"id":"mbi-test","name":"Up/Down","metrics":["networkDown","diskFree"],)"
                        R"("display":"text","layout":"inline","visible":false})");
    // Decoding goes through plain json on purpose of the check: reading must not depend on the
    // order of the members.
    EXPECT_EQ(json::parse(j.dump()).get<MenuBarItemConfig>(), config);
}

TEST(MenuBarItemConfigJSON, DecodingIsStrict) {
    // The complete item that the broken variants start from. Its unknown member "extra" must be
    // ignored, so strictness applies to the known members and not to additions.
    const json valid = json::parse(
        R"({"id":"mbi-a","name":"n","metrics":["cpuTotal"],"display":"iconText","layout":"stacked","visible":true,)"
        R"("extra":[1,2]})");
    MenuBarItemConfig decoded = valid.get<MenuBarItemConfig>();
    EXPECT_EQ(decoded.metrics, std::vector<MetricPart>{MetricPart::cpuTotal});
    EXPECT_EQ(decoded.display, MenuBarDisplay::iconText);
    EXPECT_EQ(decoded.layout, MenuBarLayout::stacked);

    struct Broken {
        const char* what;
        std::string key;
        json value;  // null value with `erase` set removes the key instead
        bool erase;
    };
    // Each row spoils one member and leaves the rest valid, so a throw can be traced to that
    // member. Missing and null are separate cases, no value is converted from another type, and
    // names are matched with their case: "Inline" is not "inline".
    const std::vector<Broken> broken = {
        {"missing visible", "visible", nullptr, true},
        {"missing name", "name", nullptr, true},
        {"null name", "name", nullptr, false},
        {"visible as number", "visible", 1, false},
        {"visible as string", "visible", "true", false},
        {"id as number", "id", 7, false},
        {"domain instead of part", "metrics", json::array({"cpu"}), false},
        {"metrics not an array", "metrics", "cpuTotal", false},
        {"part not a string", "metrics", json::array({1}), false},
        {"unknown display", "display", "icon", false},
        {"unknown layout", "layout", "Inline", false},
    };
    for (const Broken& b : broken) {
        // A fresh copy for each row, so that the damage of one row does not carry over to the
        // next.
        json j = valid;
        if (b.erase) {
            j.erase(b.key);
        } else {
            j[b.key] = b.value;
        }
        // Any exception derived from std::exception will do, which covers the JSON library's own
        // errors as well as one thrown for an unknown name. The cast only discards the unused
        // result.
        EXPECT_THROW((void)j.get<MenuBarItemConfig>(), std::exception) << b.what;
    }
    EXPECT_THROW((void)json::array().get<MenuBarItemConfig>(), std::exception);
}
