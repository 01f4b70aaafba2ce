#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/ItemConfigs.h"
#include "Vexa/StatusItems/StatusItemLayout.h"

using vexa::testing::testItem;

using namespace vexa;
using enum MetricPart;

namespace {

constexpr auto text = MenuBarDisplay::text;
constexpr auto iconText = MenuBarDisplay::iconText;
constexpr auto inlined = MenuBarLayout::inline_;
constexpr auto stacked = MenuBarLayout::stacked;

}  // namespace

TEST(StatusItemLayout, RowsSplitOffTheLastPartOnlyWhenStacked) {
    using Rows = std::vector<std::vector<MetricPart>>;
    EXPECT_EQ(StatusItemLayout::rows(testItem({cpuTotal, memoryUsed, networkBoth}, iconText, stacked)),
              (Rows{{cpuTotal, memoryUsed}, {networkBoth}}));
    EXPECT_EQ(StatusItemLayout::rows(testItem({cpuTotal, memoryUsed}, text, stacked)),
              (Rows{{cpuTotal}, {memoryUsed}}));
    EXPECT_EQ(StatusItemLayout::rows(testItem({cpuTotal, memoryUsed, networkBoth}, iconText, inlined)),
              (Rows{{cpuTotal, memoryUsed, networkBoth}}));
    EXPECT_EQ(StatusItemLayout::rows(testItem({gpuUsage}, iconText, stacked)), (Rows{{gpuUsage}}));
    EXPECT_EQ(StatusItemLayout::rows(testItem({}, iconText, stacked)), (Rows{{}}));
}

TEST(StatusItemLayout, Widths) {
    struct Case {
        const char* what;
        MenuBarItemConfig item;
        double width;
    };
    const Case cases[] = {
        {"inline text cpu", testItem({cpuTotal}, text, inlined), 35},
        {"inline icon cpu", testItem({cpuTotal}, iconText, inlined), 48},
        {"inline text network + disk, capped", testItem({networkBoth, diskFree}, text, inlined), 72},
        {"fresh-install combined item with the mark", testItem({cpuTotal, memoryUsed}, iconText, stacked), 66},
        {"fresh-install network item", testItem({networkBoth}, text, inlined), 72},
        {"combined parts as text: no mark", testItem({cpuTotal, memoryUsed}, text, stacked), 39},
        {"combined parts inline: no mark", testItem({cpuTotal, memoryUsed}, iconText, inlined), 72},
        {"other stacked pair, 11 per part", testItem({memoryUsed, cpuTotal}, iconText, stacked), 50},
        {"stacked three parts capped at 56", testItem({cpuTotal, memoryUsed, networkBoth}, iconText, stacked), 56},
        {"one stacked part counts as inline", testItem({cpuTotal}, iconText, stacked), 48},
        {"narrow stacked pair", testItem({batteryPercent, gpuUsage}, text, stacked), 35},
        {"no parts", testItem({}, iconText, inlined), 35},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(StatusItemLayout::width(c.item), c.width) << c.what;
}

TEST(StatusItemLayout, PartTables) {
    const double widths[] = {35, 39, 39, 51, 51, 72, 51, 51, 39, 35, 35};
    const char* symbols[] = {"cpu",  "memorychip",    "memorychip",    "wifi",          "wifi",
                             "wifi", "internaldrive", "internaldrive", "internaldrive", "battery.75percent",
                             "gpu"};
    for (std::size_t i = 0; i < allMetricParts.size(); ++i) {
        EXPECT_DOUBLE_EQ(StatusItemLayout::preferredWidth(allMetricParts[i]), widths[i]) << toRaw(allMetricParts[i]);
        EXPECT_EQ(StatusItemLayout::symbol(allMetricParts[i]), symbols[i]) << toRaw(allMetricParts[i]);
    }
    EXPECT_EQ(StatusItemLayout::title(MetricID::network), "Network");
    EXPECT_EQ(StatusItemLayout::title(MetricID::combined), "Meridune");
}
