#pragma once

#include <utility>
#include <vector>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"

namespace vexa::testing {

/// A visible item "mbi-test" without a name; icon and number, stacked unless told otherwise.
inline MenuBarItemConfig testItem(std::vector<MetricPart> metrics, MenuBarDisplay display = MenuBarDisplay::iconText,
                                  MenuBarLayout layout = MenuBarLayout::stacked) {
    return MenuBarItemConfig{.id = "mbi-test",
                             .name = "",
                             .metrics = std::move(metrics),
                             .display = display,
                             .layout = layout,
                             .visible = true};
}

}  // namespace vexa::testing
