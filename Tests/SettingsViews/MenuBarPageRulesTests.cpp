/*
 * Checks the rules behind the menu bar settings page as plain function calls, with no window or
 * widget built. Small item configurations go into the helpers that decide which parts can be
 * added, replaced or removed, how widths and the meter are computed, and what text is shown, and
 * the results are compared with literal values. Only the drop test keeps state: it passes a move
 * from the drop rule into a store backed by fake defaults and reads the resulting order back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/ItemConfigs.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/Settings/Views/MenuBarItemEditor.h"
#include "Vexa/Settings/Views/MenuBarItemList.h"
#include "Vexa/Settings/Views/MenuBarSummary.h"
#include "Vexa/StatusItems/StatusItemLayout.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

using Parts = std::vector<MetricPart>;

// The identifier is set after testItem has built the rest, so a case can carry a malformed one and
// differ from a storable item in that alone.
MenuBarItemConfig withID(std::string id, Parts parts = {MetricPart::cpuTotal}) {
    MenuBarItemConfig item = testItem(std::move(parts));
    item.id = std::move(id);
    return item;
}

std::vector<std::string> ids(const std::vector<MenuBarItemConfig>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

}  // namespace

// Each refused case breaks one rule while keeping the others. The four parts come from four
// different domains, so only their number is wrong; the two network parts are within the limit of
// three, so only the repeated domain is.
TEST(MenuBarPageRules, ValidityIsTheStoresRule) {
    struct Case {
        const char* what;
        MenuBarItemConfig item;
        bool valid;
    };
    const Case cases[] = {
        {"one part", withID("mbi-a"), true},
        {"three domains", withID("mbi-a", {MetricPart::cpuTotal, MetricPart::networkUp, MetricPart::diskFree}), true},
        {"bad identifier", withID("item-a"), false},
        {"upper case identifier", withID("mbi-A"), false},
        {"no parts", withID("mbi-a", {}), false},
        {"four parts",
         withID("mbi-a", {MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::diskFree, MetricPart::gpuUsage}),
         false},
        {"two network parts", withID("mbi-a", {MetricPart::networkDown, MetricPart::networkUp}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuBarItemStore::isStorable(c.item), c.valid) << c.what;
}

TEST(MenuBarPageRules, AddMetricOffersThePrimaryPartOfEveryDomainNotHeld) {
    // With nothing held, the offer is the whole primary list in its own order, so this also pins
    // the order of the menu.
    EXPECT_EQ(addableParts({}), Parts(primaryMetricParts.begin(), primaryMetricParts.end()));
    // Holding any part of a domain (not only its primary one) takes the domain off the menu.
    EXPECT_EQ(addableParts({MetricPart::networkDown, MetricPart::cpuTotal}),
              (Parts{MetricPart::memoryUsed, MetricPart::diskFree, MetricPart::batteryPercent, MetricPart::gpuUsage}));
    EXPECT_EQ(partsOfDomain(MetricID::network),
              (Parts{MetricPart::networkDown, MetricPart::networkUp, MetricPart::networkBoth}));
    EXPECT_EQ(partsOfDomain(MetricID::battery), Parts{MetricPart::batteryPercent});
}

TEST(MenuBarPageRules, ReplaceKeepsThePlaceAndRemoveTakesEveryCopy) {
    const Parts metrics{MetricPart::cpuTotal, MetricPart::networkDown, MetricPart::diskFree};
    EXPECT_EQ(replacingPart(metrics, MetricPart::networkDown, MetricPart::networkUp),
              (Parts{MetricPart::cpuTotal, MetricPart::networkUp, MetricPart::diskFree}));
    // The part to replace is not in the list, so nothing is added, even though a new part was
    // named.
    EXPECT_EQ(replacingPart(metrics, MetricPart::gpuUsage, MetricPart::gpuUsage), metrics);  // gone meanwhile
    // Only the first copy changes, unlike removingPart below, which drops both copies of diskRead.
    EXPECT_EQ(replacingPart({MetricPart::diskRead, MetricPart::diskRead}, MetricPart::diskRead, MetricPart::diskWrite),
              (Parts{MetricPart::diskWrite, MetricPart::diskRead}));

    EXPECT_EQ(removingPart(metrics, MetricPart::networkDown), (Parts{MetricPart::cpuTotal, MetricPart::diskFree}));
    EXPECT_EQ(removingPart({MetricPart::diskRead, MetricPart::cpuTotal, MetricPart::diskRead}, MetricPart::diskRead),
              Parts{MetricPart::cpuTotal});
    EXPECT_EQ(removingPart(metrics, MetricPart::gpuUsage), metrics);
}

TEST(MenuBarPageRules, WidthTextDropsTheFraction) {
    struct Case {
        double points;
        const char* text;
    };
    // 47.9 tells truncation from rounding, which would give 48.
    for (const Case& c : {Case{47.9, "47 pt"}, Case{66, "66 pt"}, Case{72, "72 pt"}, Case{0.4, "0 pt"}})
        EXPECT_EQ(widthText(c.points), c.text) << c.points;
}

// Both conditions are needed: two parts inline and one part stacked each fall back to 72.
TEST(MenuBarPageRules, ReferenceWidthIs56OnlyForStackedItemsOfTwoOrMoreParts) {
    const Parts two{MetricPart::cpuTotal, MetricPart::memoryUsed};
    EXPECT_EQ(referenceWidth(testItem(two, MenuBarDisplay::text, MenuBarLayout::stacked)), 56);
    EXPECT_EQ(referenceWidth(testItem(two, MenuBarDisplay::text, MenuBarLayout::inline_)), 72);
    EXPECT_EQ(referenceWidth(testItem({MetricPart::cpuTotal}, MenuBarDisplay::text, MenuBarLayout::stacked)), 72);
}

// The fill is track * width / reference and is not capped; the knob sits 3 before the fill's end,
// held between 0 and track - 6. On the 244 track, a width of 0.5 against 72 fills about 1.7, so
// the knob stays at 0. A width of 66 against 56 fills about 287.6, past the track, while the knob
// stops at 238.
TEST(MenuBarPageRules, MeterBarAndKnob) {
    const double track = 244;
    struct Case {
        const char* what;
        double width;
        double reference;
        double fill;
        double knob;
    };
    const Case cases[] = {
        {"zero", 0, 72, 0, 0},
        {"a sliver keeps the knob on the track", 0.5, 72, track / 144, 0},
        {"half", 36, 72, track / 2, track / 2 - 3},
        {"full", 72, 72, track, track - 6},
        // The fresh-install combined item carries the mark: 66 points on a 56-point reference.
        {"over the reference", 66, 56, track * 66 / 56, track - 6},
    };
    for (const Case& c : cases) {
        const double fill = meterFill(track, c.width, c.reference);
        EXPECT_DOUBLE_EQ(fill, c.fill) << c.what;
        EXPECT_DOUBLE_EQ(knobOffset(track, fill), c.knob) << c.what;
    }
    // Ties the literals 66 and 56 of the last case to the real combined item, so a change in its
    // layout or reference fails here.
    const MenuBarItemConfig combined = MenuBarItemConfig::combined(true);
    EXPECT_EQ(StatusItemLayout::width(combined), 66);
    EXPECT_EQ(referenceWidth(combined), 56);
}

TEST(MenuBarPageRules, TileSizesByPartCount) {
    EXPECT_EQ(tileFontSize(1), 58);
    EXPECT_EQ(tileFontSize(2), 34);
    EXPECT_EQ(tileFontSize(3), 23);
}

TEST(MenuBarPageRules, DetailLineNamesDomainAndPart) {
    // Domain and part are joined by a middle dot, and parts by a comma; an item without parts
    // gives an empty line.
    EXPECT_EQ(detailLine(MenuBarItemConfig::combined(true)), "CPU \u00B7 Total usage, Memory \u00B7 Used");
    EXPECT_EQ(detailLine(testItem({MetricPart::networkBoth})), "Network \u00B7 Download and upload");
    EXPECT_EQ(detailLine(testItem({})), "");
}

TEST(MenuBarPageRules, DropMoveTakesOnlyAnotherStoredItem) {
    FakeDefaults defaults;
    MenuBarItemStore store(defaults);
    std::vector<MenuBarItemConfig> five;
    for (const char* id : {"mbi-a", "mbi-b", "mbi-c", "mbi-d", "mbi-e"}) five.push_back(withID(id));
    store.setItems(five);

    EXPECT_EQ(dropMove("", "mbi-a", five), std::nullopt);
    EXPECT_EQ(dropMove("mbi-a", "mbi-a", five), std::nullopt);
    EXPECT_EQ(dropMove("hello from another program", "mbi-a", five), std::nullopt);
    EXPECT_EQ(dropMove("mbi-z", "mbi-a", five), std::nullopt);  // an identifier, but no stored item's

    // Reads the store's current order on each call. A failed ASSERT_TRUE leaves only this lambda,
    // so the order checks after the call still run.
    auto apply = [&](const char* dragged, const char* onto) {
        const auto move = dropMove(dragged, onto, store.items());
        ASSERT_TRUE(move.has_value());
        EXPECT_EQ(*move, (ItemMove{dragged, onto}));
        store.move(move->id, move->onto);
    };
    apply("mbi-c", "mbi-a");  // the third onto the first: it becomes the first
    EXPECT_EQ(ids(store.items()), (std::vector<std::string>{"mbi-c", "mbi-a", "mbi-b", "mbi-d", "mbi-e"}));
    // Restores the starting order; otherwise mbi-a would begin second, after the previous move.
    store.setItems(five);
    // In both directions the dragged item ends at the index its target held: 2 to 0 before, 0 to 2
    // here.
    apply("mbi-a", "mbi-c");  // the first onto the third: it lands after the former third
    EXPECT_EQ(ids(store.items()), (std::vector<std::string>{"mbi-b", "mbi-c", "mbi-a", "mbi-d", "mbi-e"}));
}
