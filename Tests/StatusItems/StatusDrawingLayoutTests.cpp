/*
 * Checks the arithmetic that turns a status model into positions for the mark, icons and texts. A
 * row's width, less insets and mark, is divided among its segments, and each text is then placed
 * in its slot and shrunk if it is too wide. Two rows give the stacked layout, with icons at the
 * left and text at the right; other counts use the inline layout, which centres icon and text
 * together. Measuring is passed in as a function, so the expected numbers don't depend on fonts.
 * Positions are measured from the top left of a bar 24 points high.
 */
#include <gtest/gtest.h>

#include <string>

#include "Vexa/StatusItems/StatusDrawingLayout.h"

using namespace vexa;
using Layout = StatusDrawingLayout;
using Segment = StatusRenderModel::Segment;

namespace {

// Five points per character, ascent 7, descent 2: enough to follow the arithmetic without fonts.
Layout::LineMetrics fakeMeasure(const std::string& text, Layout::TextStyle) {
    double characters = 0;
    // Skips UTF-8 continuation bytes, whose top two bits are 10, so an arrow of three bytes counts
    // as one character.
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80 ? 1 : 0;
    return {5 * characters, 7, 2};
}

Layout::Plan plan(const StatusRenderModel& model) { return Layout::plan(model, fakeMeasure); }

// A single row is what selects the inline layout; the helper below passes two rows to get the
// stacked one.
StatusRenderModel inlineModel(double width, std::vector<Segment> segments, bool mark = false) {
    return {width, {std::move(segments)}, mark, ""};
}

StatusRenderModel stackedModel(double width, std::vector<Segment> top, std::vector<Segment> bottom, bool mark = false) {
    return {width, {std::move(top), std::move(bottom)}, mark, ""};
}

}  // namespace

TEST(StatusDrawingLayout, TheMarkTakesSixteenPointsWhetherOrNotItIsDrawn) {
    auto inlined = plan(inlineModel(64, {{"42%", "cpu", 35}}, true));
    ASSERT_TRUE(inlined.mark);
    // Inset 3 from the left and centred in height: (24 − 16) ÷ 2 = 4.
    EXPECT_EQ(*inlined.mark, (Layout::Rect{3, 4, 16, 16}));
    ASSERT_EQ(inlined.segmentSlots.size(), 1u);
    // 3 for the inset plus 16 for the mark, with 3 kept free on the right, which leaves 42.
    EXPECT_DOUBLE_EQ(inlined.segmentSlots[0].x, 19);
    EXPECT_DOUBLE_EQ(inlined.segmentSlots[0].width, 64 - 19 - 3);

    auto stacked = plan(stackedModel(66, {{"42%", "cpu", 35}}, {{"8.1G", "memorychip", 39}}, true));
    ASSERT_TRUE(stacked.mark);
    ASSERT_EQ(stacked.segmentSlots.size(), 2u);
    for (const auto& slot : stacked.segmentSlots) {
        // Stacked insets are 5 and 4 instead of 3 and 3, so the slot starts at 5 + 16 = 21.
        EXPECT_DOUBLE_EQ(slot.x, 21);
        EXPECT_DOUBLE_EQ(slot.width, 66 - 21 - 4);
    }

    // Without the mark the slot moves back to the inset, and a model 16 points narrower still gets
    // the same 42 points.
    EXPECT_FALSE(plan(inlineModel(48, {{"42%", "cpu", 35}})).mark);
    EXPECT_DOUBLE_EQ(plan(inlineModel(48, {{"42%", "cpu", 35}})).segmentSlots[0].x, 3);
}

TEST(StatusDrawingLayout, ModelsWithoutRowsDrawNothingButTheMark) {
    StatusRenderModel empty{35, {}, false, ""};
    auto blank = plan(empty);
    EXPECT_TRUE(blank.segmentSlots.empty() && blank.icons.empty() && blank.texts.empty());
    EXPECT_FALSE(blank.mark);

    // The mark depends on its flag alone, so it appears even with no rows to draw.
    empty.showsMeriduneMark = true;
    auto markOnly = plan(empty);
    EXPECT_TRUE(markOnly.mark);
    EXPECT_TRUE(markOnly.texts.empty());

    // One row without segments is a different input from no rows at all: the width is shared among
    // zero segments and must yield no slots.
    auto emptyRow = plan(inlineModel(35, {}));
    EXPECT_TRUE(emptyRow.segmentSlots.empty() && emptyRow.texts.empty());
}

TEST(StatusDrawingLayout, StackedRowsShareTheirWidthInProportion) {
    // 56 − 5 − 4 = 47 points; two segments of equal preference get 22 each with 3 between.
    auto stacked = plan(stackedModel(56, {{"1", std::nullopt, 35}, {"2", std::nullopt, 35}}, {{"3", "cpu", 51}}));
    EXPECT_TRUE(stacked.stacked);
    ASSERT_EQ(stacked.segmentSlots.size(), 3u);
    EXPECT_EQ(stacked.segmentSlots[0].row, 0u);
    EXPECT_DOUBLE_EQ(stacked.segmentSlots[0].x, 5);
    EXPECT_DOUBLE_EQ(stacked.segmentSlots[0].width, 22);
    // The first slot ends at 5 + 22 = 27, and the gap of 3 puts the second at 30.
    EXPECT_DOUBLE_EQ(stacked.segmentSlots[1].x, 30);
    EXPECT_DOUBLE_EQ(stacked.segmentSlots[1].width, 22);
    EXPECT_EQ(stacked.segmentSlots[2].row, 1u);
    EXPECT_DOUBLE_EQ(stacked.segmentSlots[2].x, 5);
    // A lone segment gets the whole row, even though it asked for 51 and has 47.
    EXPECT_DOUBLE_EQ(stacked.segmentSlots[2].width, 47);

    // Unequal preferences: 72 + 39 share 72 − 6 − 3 = 63.
    auto inlined = plan(inlineModel(72, {{"a", std::nullopt, 72}, {"b", std::nullopt, 39}}));
    ASSERT_EQ(inlined.segmentSlots.size(), 2u);
    // The gap comes off before sharing, so the widths are about 40.86 and 22.14 and add up to 63
    // again.
    EXPECT_DOUBLE_EQ(inlined.segmentSlots[0].width, 72.0 * 63 / 111);
    EXPECT_DOUBLE_EQ(inlined.segmentSlots[1].x, 3 + 72.0 * 63 / 111 + 3);
    EXPECT_DOUBLE_EQ(inlined.segmentSlots[1].width, 39.0 * 63 / 111);

    // Segments without a preferred width split the row instead of dividing by zero.
    auto unweighted = plan(inlineModel(72, {{"a", std::nullopt, 0}, {"b", std::nullopt, 0}}));
    // Equal halves of the same 63 points.
    EXPECT_DOUBLE_EQ(unweighted.segmentSlots[0].width, 31.5);
    EXPECT_DOUBLE_EQ(unweighted.segmentSlots[1].width, 31.5);
}

TEST(StatusDrawingLayout, StackedTextIsRightAlignedOnTheRowBaselines) {
    auto stacked = plan(stackedModel(66, {{"42%", "cpu", 35}}, {{"8.1G", "memorychip", 39}}, true));
    ASSERT_EQ(stacked.texts.size(), 2u);
    ASSERT_EQ(stacked.icons.size(), 2u);
    const double right = 66 - 4;
    // Top row: baseline 14.3 and icon top 22.7 above the bottom edge; bottom row 3.7 and 11.7.
    EXPECT_DOUBLE_EQ(stacked.texts[0].origin.x + stacked.texts[0].metrics.width, right);
    // The constants count up from the bottom edge while the plan counts down from the top, hence
    // 24 minus the value. The tolerance absorbs the rounding of that subtraction.
    EXPECT_NEAR(stacked.texts[0].origin.y, 24 - 14.3, 1e-9);
    EXPECT_DOUBLE_EQ(stacked.texts[1].origin.x + stacked.texts[1].metrics.width, right);
    EXPECT_NEAR(stacked.texts[1].origin.y, 24 - 3.7, 1e-9);
    EXPECT_EQ(stacked.icons[0].symbol, "cpu");
    // The icon stays at the left edge of the slot while the text ends at the right, so a change in
    // text length doesn't move either edge.
    EXPECT_DOUBLE_EQ(stacked.icons[0].topLeft.x, 21);
    EXPECT_NEAR(stacked.icons[0].topLeft.y, 24 - 22.7, 1e-9);
    EXPECT_EQ(stacked.icons[1].symbol, "memorychip");
    EXPECT_NEAR(stacked.icons[1].topLeft.y, 24 - 11.7, 1e-9);
    for (const auto& text : stacked.texts) {
        EXPECT_EQ(text.style, Layout::TextStyle::stacked);
        // At most 20 points of text in 41 − 13 = 28, so nothing is shrunk here.
        EXPECT_DOUBLE_EQ(text.scale, 1);
    }
}

TEST(StatusDrawingLayout, InlineTextAndIconAreCentredAsAGroup) {
    // "↓1.2M ↑56K" is 10 characters, 50 points, in a 66-point slot.
    auto bare = plan(inlineModel(72, {{"↓1.2M ↑56K", std::nullopt, 72}}));
    ASSERT_EQ(bare.texts.size(), 1u);
    EXPECT_TRUE(bare.icons.empty());
    // The 16 points left over are halved, so the text starts at 11.
    EXPECT_DOUBLE_EQ(bare.texts[0].origin.x, 3 + (66 - 50) / 2.0);
    // The ascent-to-descent box is centred on the bar: baseline 12 + (7 − 2) ÷ 2 from the top.
    EXPECT_DOUBLE_EQ(bare.texts[0].origin.y, 14.5);
    EXPECT_EQ(bare.texts[0].style, Layout::TextStyle::inlined);

    auto withIcon = plan(inlineModel(48, {{"42%", "cpu", 35}}));
    ASSERT_EQ(withIcon.icons.size(), 1u);
    // 15 points of text and 12 of icon centred in 42 from x = 3.
    const double left = 3 + 21 - (15 + 12) / 2.0;
    // The group is 27 wide around the centre at 24, so the icon starts at 10.5 and the text 12
    // points later at 22.5.
    EXPECT_DOUBLE_EQ(withIcon.icons[0].topLeft.x, left);
    EXPECT_DOUBLE_EQ(withIcon.icons[0].topLeft.y, 7);
    EXPECT_DOUBLE_EQ(withIcon.texts[0].origin.x, left + 12);
}

TEST(StatusDrawingLayout, TextWiderThanItsRoomShrinksInsteadOfBeingCut) {
    // Inline: room is the slot less the icon allowance and one point.
    auto inlined = plan(inlineModel(48, {{"123456789012", "cpu", 35}}));
    ASSERT_EQ(inlined.texts.size(), 1u);
    const auto& text = inlined.texts[0];
    EXPECT_EQ(text.text, "123456789012") << "never truncated";
    EXPECT_DOUBLE_EQ(text.metrics.width, 42 - 12 - 1);
    // Twelve characters measure 60 points and the room is 29. The metrics in the plan are already
    // scaled, height as well as width.
    EXPECT_DOUBLE_EQ(text.scale, 29.0 / 60);
    EXPECT_DOUBLE_EQ(text.metrics.ascent, 7 * text.scale);
    EXPECT_DOUBLE_EQ(text.metrics.descent, 2 * text.scale);
    // Icon and shrunk text take 12 + 29 = 41 of the 42 points, so the group starts at 3.5 and
    // stays inside the inset.
    EXPECT_GE(inlined.icons[0].topLeft.x, 3);

    // Stacked: room is the slot less 13 for the icon; the text still ends at the right edge.
    auto stacked = plan(stackedModel(56, {{"123456789", "cpu", 35}}, {{"1", std::nullopt, 35}}));
    const auto& top = stacked.texts[0];
    // Nine characters measure 45 points and shrink to 34, so the text starts at 18, exactly 13
    // past the slot's left edge.
    EXPECT_DOUBLE_EQ(top.metrics.width, 47 - 13);
    EXPECT_DOUBLE_EQ(top.origin.x + top.metrics.width, 56 - 4);
}

TEST(StatusDrawingLayout, FittingScale) {
    // The scale is room divided by width and never above 1, so short text isn't enlarged.
    EXPECT_DOUBLE_EQ(Layout::fittingScale(20, 30), 1);
    EXPECT_DOUBLE_EQ(Layout::fittingScale(30, 30), 1);
    EXPECT_DOUBLE_EQ(Layout::fittingScale(40, 30), 0.75);
    EXPECT_DOUBLE_EQ(Layout::fittingScale(40, 0.25), 1.0 / 40) << "a room under one point counts as one";
    // A negative room, as a very narrow slot can give, is raised to one point too, which keeps the
    // scale positive.
    EXPECT_DOUBLE_EQ(Layout::fittingScale(40, -8), 1.0 / 40);
    // Width zero has to be handled before the division.
    EXPECT_DOUBLE_EQ(Layout::fittingScale(0, -8), 1) << "an empty line needs no shrinking";
}

TEST(StatusDrawingLayout, OnlyTwoRowsAreStacked) {
    // Three rows go to the inline layout, with its inset of 3 rather than 5, so stacking depends
    // on exactly two rows and not on more than one.
    StatusRenderModel three{
        56, {{{"a", std::nullopt, 35}}, {{"b", std::nullopt, 35}}, {{"c", std::nullopt, 35}}}, false, ""};
    auto inlined = plan(three);
    EXPECT_FALSE(inlined.stacked);
    EXPECT_DOUBLE_EQ(inlined.leftInset, 3);
    for (const auto& text : inlined.texts) EXPECT_EQ(text.style, Layout::TextStyle::inlined);
}
