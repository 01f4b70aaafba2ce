/*
 * Splits an item's parts into rows and works out the length of its status item from them. Both
 * results rest on one test for stacking, so the width is measured over the same rows that are
 * drawn. The renderer takes rows, widths and symbols from here.
 */
#include "Vexa/StatusItems/StatusItemLayout.h"

#include <algorithm>

namespace vexa {
namespace {

bool isEffectivelyStacked(const MenuBarItemConfig& item) {
    return item.layout == MenuBarLayout::stacked && item.metrics.size() >= 2;
}

}  // namespace

std::vector<std::vector<MetricPart>> StatusItemLayout::rows(const MenuBarItemConfig& item) {
    if (!isEffectivelyStacked(item)) return {item.metrics};
    // The stacking test guarantees two parts, so neither row is empty: A, B, C gives {A, B} and
    // {C}.
    return {std::vector<MetricPart>(item.metrics.begin(), item.metrics.end() - 1), {item.metrics.back()}};
}

double StatusItemLayout::width(const MenuBarItemConfig& item) {
    constexpr double minimum = 35;
    const bool stacked = isEffectivelyStacked(item);
    double allowance = 0;
    if (item.display == MenuBarDisplay::iconText) allowance = stacked ? 11 : 13;

    double widest = 0;
    for (const auto& row : rows(item)) {
        double sum = 0;
        for (MetricPart part : row) sum += preferredWidth(part) + allowance;
        widest = std::max(widest, sum);
    }
    // CPU total and memory used with icons come to 35 + 13 + 39 + 13 = 100 inline, cut to 72;
    // stacked, the wider row is 39 + 11 = 50 and stays. The mark is added after the limit, so 72
    // can become 88.
    double width = widest < minimum ? minimum : std::min(widest, stacked ? 56.0 : 72.0);
    if (item.showsMeriduneMark()) width += 16;
    return width;
}

std::string StatusItemLayout::title(MetricID domain) { return metricTitle(domain); }

double StatusItemLayout::preferredWidth(MetricPart part) {
    switch (part) {
        case MetricPart::cpuTotal: return 35;
        case MetricPart::memoryUsed: return 39;
        case MetricPart::memoryPressure: return 39;
        case MetricPart::networkDown: return 51;
        case MetricPart::networkUp: return 51;
        case MetricPart::networkBoth: return 72;
        case MetricPart::diskRead: return 51;
        case MetricPart::diskWrite: return 51;
        case MetricPart::diskFree: return 39;
        case MetricPart::batteryPercent: return 35;
        case MetricPart::gpuUsage: return 35;
    }
    // Reached only by a value outside the enumeration.
    return 35;
}

std::string StatusItemLayout::symbol(MetricPart part) {
    // The item's own symbol is chosen by its first part the same way.
    MenuBarItemConfig single;
    single.metrics = {part};
    return single.symbol();
}

}  // namespace vexa
