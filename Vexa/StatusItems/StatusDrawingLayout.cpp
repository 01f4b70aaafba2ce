/*
 * Turns a render model into positions for drawing. The width between the insets is shared among a
 * row's segments, then each segment's text is measured, shrunk if its slot is too narrow, and
 * placed beside its optional icon. Two rows give the stacked arrangement with fixed baselines;
 * another number of rows gives the inline one, centred on the bar's height. Text extents come from
 * the callback, so painting must use the fonts that were measured.
 */
#include "Vexa/StatusItems/StatusDrawingLayout.h"

#include <algorithm>

namespace vexa {
namespace {

using Layout = StatusDrawingLayout;

constexpr double gap = 3;

// The figures below are measured from the bottom edge, y up, as the artwork was drawn; this
// converts them to the image's top-down coordinates.
constexpr double fromBottom(double y) { return Layout::height - y; }

Layout::Text fittedLine(const std::string& text, Layout::TextStyle style, double available,
                        const Layout::Measure& measure) {
    Layout::LineMetrics nominal = measure(text, style);
    double scale = Layout::fittingScale(nominal.width, available);
    // The origin stays at zero here: the callers need the scaled width before they can place the
    // line.
    return {text, style, scale, {}, {nominal.width * scale, nominal.ascent * scale, nominal.descent * scale}};
}

void placeStacked(Layout::Plan& plan, const StatusRenderModel::Segment& segment, std::size_t row, double x,
                  double width, const Layout::Measure& measure) {
    // From the top, the baselines lie at 9.7 and 20.3 and the icons start at 1.3 and 12.3, so two
    // 10-point icons do not touch.
    const double baseline = row == 0 ? 14.3 : 3.7;
    const double iconTop = row == 0 ? 22.7 : 11.7;
    const double allowance = segment.symbol ? 13 : 0;
    Layout::Text text = fittedLine(segment.text, Layout::TextStyle::stacked, width - allowance, measure);
    if (segment.symbol) plan.icons.push_back({*segment.symbol, {x, fromBottom(iconTop)}});
    // Right-aligned so the digits of both rows line up; the icon keeps to the slot's left edge.
    text.origin = {x + width - text.metrics.width, fromBottom(baseline)};
    plan.texts.push_back(std::move(text));
}

void placeInline(Layout::Plan& plan, const StatusRenderModel::Segment& segment, double x, double width,
                 const Layout::Measure& measure) {
    const double allowance = segment.symbol ? 12 : 0;
    Layout::Text text = fittedLine(segment.text, Layout::TextStyle::inlined, width - allowance - 1, measure);
    const double middleX = x + width / 2;
    const double middleY = Layout::height / 2;
    // Icon and text are centred as one group: in a slot from 3 to 43, a 20-point text with an icon
    // starts at 7, its text at 19.
    const double left = middleX - (text.metrics.width + allowance) / 2;
    if (segment.symbol) plan.icons.push_back({*segment.symbol, {left, middleY - 5}});
    // Centres the line's ascent-to-descent box on the middle of the bar.
    text.origin = {left + allowance, middleY + (text.metrics.ascent - text.metrics.descent) / 2};
    plan.texts.push_back(std::move(text));
}

}  // namespace

double StatusDrawingLayout::fittingScale(double width, double available) {
    // Written as negations so that a NaN also gives 1; a zero width must not reach the division.
    if (!(width > available) || !(width > 0)) return 1;
    return std::max(available, 1.0) / width;
}

StatusDrawingLayout::Plan StatusDrawingLayout::plan(const StatusRenderModel& model, const Measure& measure) {
    Plan plan;
    plan.stacked = model.rows.size() == 2;
    plan.leftInset = plan.stacked ? 5 : 3;
    plan.rightInset = plan.stacked ? 4 : 3;
    if (model.showsMeriduneMark) {
        plan.mark = Rect{3, fromBottom(4 + 16), 16, 16};
        plan.leftInset += 16;
    }
    const double available = model.width - plan.leftInset - plan.rightInset;

    for (std::size_t row = 0; row < model.rows.size(); ++row) {
        const auto& segments = model.rows[row];
        // Skipping an empty row also keeps the unsigned `size() - 1` below from wrapping.
        if (segments.empty()) continue;
        const double rowWidth = available - gap * static_cast<double>(segments.size() - 1);
        double total = 0;
        for (const auto& segment : segments) total += segment.preferredWidth;
        double x = plan.leftInset;
        for (const auto& segment : segments) {
            // Without usable preferred widths the row is shared equally rather than divided by zero.
            const double share =
                total > 0 ? segment.preferredWidth / total : 1.0 / static_cast<double>(segments.size());
            // For example, 100 points stacked without a mark leave 91, less one gap 88; preferred
            // widths 30 and 10 get 66 and 22, at x 5 and 74, ending at 96.
            const double width = share * rowWidth;
            plan.segmentSlots.push_back({row, x, width});
            if (plan.stacked) {
                placeStacked(plan, segment, row, x, width, measure);
            } else {
                placeInline(plan, segment, x, width, measure);
            }
            x += width + gap;
        }
    }
    return plan;
}

}  // namespace vexa
