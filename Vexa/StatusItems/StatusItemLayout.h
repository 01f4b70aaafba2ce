#pragma once

#include <string>
#include <vector>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/MetricID.h"

namespace vexa {

/// How an item's parts are split into rows and how long its status item is.
struct StatusItemLayout {
    /// Stacked items with two or more parts: all but the last part, then the last alone.
    /// Otherwise one row with every part (an item without parts gives one empty row).
    static std::vector<std::vector<MetricPart>> rows(const MenuBarItemConfig& item);

    /// The status item's length in points: the widest row of preferred widths plus icon
    /// allowances, at least 35 and at most 72 inline or 56 stacked, plus 16 for the mark.
    static double width(const MenuBarItemConfig& item);

    /// The localized title of a metric domain.
    static std::string title(MetricID domain);

    /// The room a part asks for in a row, in points.
    static double preferredWidth(MetricPart part);

    /// The symbol drawn before a part's reading.
    static std::string symbol(MetricPart part);
};

}  // namespace vexa
