#include <gtest/gtest.h>

#include <vector>

#include "Vexa/Panels/PanelTrendLayout.h"

using namespace vexa;
using Point = PanelTrendLayout::Point;

namespace {

constexpr double end = 1'700'000'060.0;  // the shown frame's time
const Locale english;

std::vector<HistoryPoint> pointsAt(const std::vector<std::pair<double, float>>& secondsBeforeEndAndValues) {
    std::vector<HistoryPoint> points;
    for (auto [before, value] : secondsBeforeEndAndValues) points.push_back({end - before, value});
    return points;
}

}  // namespace

TEST(PanelTrendLabels, PlaceholderWithoutPointsAndLabelsOfTheNewestAndReference) {
    EXPECT_EQ(PanelTrendLabels::make({}, PanelValue::percent, english), std::nullopt);

    const auto labels = PanelTrendLabels::make(pointsAt({{30, 0.2f}, {0, 0.4236f}}), PanelValue::percent, english);
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->value, "42.4%");
    EXPECT_EQ(labels->reference, "31.2% ref.");

    const auto pressure = PanelTrendLabels::make(pointsAt({{0, 1}}), PanelValue::pressure, english);
    ASSERT_TRUE(pressure);
    EXPECT_EQ(pressure->value, "Warning");
    EXPECT_DOUBLE_EQ(pressure->scale.lower, 0.75);

    struct Case {
        PanelValue format;
        double padding;
    };
    for (auto c : {Case{PanelValue::percent, 0.01}, Case{PanelValue::bytes, 1e6}, Case{PanelValue::rate, 1},
                   Case{PanelValue::pressure, 0.25}})
        EXPECT_EQ(PanelTrendLabels::minimumPadding(c.format), c.padding);
}

TEST(PanelTrendLayout, LabelColumnNeverNarrowerThan67) {
    struct Case {
        double valueWidth, referenceWidth, labelWidth, plotWidth;
    };
    const std::vector<Case> cases = {
        {50, 30, 67, 201}, {30, 50, 67, 201}, {80, 40, 88, 180},
        {40, 80, 88, 180}, {400, 10, 408, 1},  // the plot keeps a point of width
    };
    const PanelTrendScale scale{0, 1, 0.5};
    for (const auto& c : cases) {
        auto layout =
            PanelTrendLayout::make(pointsAt({{0, 0.5f}}), scale, end, 268, 70, c.valueWidth, c.referenceWidth);
        EXPECT_EQ(layout.labelWidth, c.labelWidth);
        EXPECT_EQ(layout.plotWidth, c.plotWidth);
    }
}

TEST(PanelTrendLayout, MapsTimeAcrossTheWindowAndValuesOntoThePlot) {
    // Plot 201 wide, y from 6 (upper) to 64 (lower).
    const PanelTrendScale scale{0, 1, 0.5};
    auto layout = PanelTrendLayout::make(pointsAt({{90, 0.25f}, {60, 0}, {30, 0.5f}, {0, 1}, {-5, 0.75f}}), scale, end,
                                         268, 70, 50, 50);
    EXPECT_EQ(layout.baseline, 64);
    EXPECT_EQ(layout.plotHeight, 58);
    EXPECT_EQ(layout.referenceY, 35);
    std::vector<Point> mapped;
    for (const auto& run : layout.runs) mapped.insert(mapped.end(), run.begin(), run.end());
    // Older than the window pins to the left edge, newer than the frame to the right edge.
    EXPECT_EQ(mapped, (std::vector<Point>{{0, 49.5}, {0, 64}, {100.5, 35}, {201, 6}, {201, 20.5}}));
    EXPECT_EQ(layout.newest, (Point{201, 20.5}));
}

TEST(PanelTrendLayout, SplitsRunsAtGapsOverTwelveSeconds) {
    const PanelTrendScale scale{0, 1, 0.5};
    auto runSizes = [&](const std::vector<std::pair<double, float>>& points) {
        std::vector<std::size_t> sizes;
        for (const auto& run : PanelTrendLayout::make(pointsAt(points), scale, end, 268, 70, 10, 10).runs)
            sizes.push_back(run.size());
        return sizes;
    };
    EXPECT_EQ(runSizes({{50, 0}, {38, 0}, {26, 0}}), (std::vector<std::size_t>{3})) << "exactly 12 s keeps the run";
    EXPECT_EQ(runSizes({{50, 0}, {48, 0}, {33, 0}, {31, 0}, {16, 0}}), (std::vector<std::size_t>{2, 2, 1}));
    EXPECT_EQ(runSizes({{5, 0.5f}}), (std::vector<std::size_t>{1})) << "a lone point has no line";
}

TEST(PanelTrendLayout, OnePointSitsOnTheReferenceLineHalfwayUp) {
    auto scale = PanelTrendScale::make(pointsAt({{0, 0.3f}}), 0.01);
    ASSERT_TRUE(scale);
    auto layout = PanelTrendLayout::make(pointsAt({{0, 0.3f}}), *scale, end, 268, 70, 40, 40);
    EXPECT_NEAR(layout.newest.y, 35, 1e-9);
    EXPECT_NEAR(layout.referenceY, 35, 1e-9);
}

TEST(PanelTrendLayout, KeepsTheLabelsApartAndInside) {
    // On a 70-high canvas the value label follows the newest point within 7 … 60; the reference
    // label moves 13 away from it when the two would touch.
    struct Case {
        float newestValue;  // scale 0 … 58 maps a value v to y = 64 − v
        double reference;
        double valueLabelY, referenceLabelY;
    };
    const std::vector<Case> cases = {
        {58, 29, 7, 35},   // at the top
        {0, 29, 60, 35},   // at the bottom
        {24, 19, 40, 53},  // too close: below
        {9, 14, 55, 42},   // too close near the bottom: above
        {24, 44, 40, 20},  // far enough apart: stays on the line
    };
    for (const auto& c : cases) {
        const PanelTrendScale scale{0, 58, c.reference};
        auto layout = PanelTrendLayout::make(pointsAt({{0, c.newestValue}}), scale, end, 268, 70, 40, 40);
        EXPECT_EQ(layout.valueLabelY, c.valueLabelY) << c.newestValue;
        EXPECT_EQ(layout.referenceLabelY, c.referenceLabelY) << c.newestValue;
    }
}
