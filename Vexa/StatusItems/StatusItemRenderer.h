#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OstrelLink/LiveValue.h"
#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/StatusItems/StatusRenderModel.h"

namespace vexa {

/// Turns a frame into what an item shows, says and publishes.
struct StatusItemRenderer {
    /// The published reading of one part: the part's domain and wire name, its value and, for
    /// both network directions, the named numbers.
    using Sample = ostrellink::VexaMetricReading;

    /// One part's reading.
    struct Reading {
        /// Shown in the menu bar.
        std::string text;
        /// For accessibility and tool tips.
        std::string spoken;
        Sample sample;

        bool operator==(const Reading&) const = default;
    };

    struct Formatted {
        StatusRenderModel model;
        /// One per part, in the item's order.
        std::vector<Sample> samples;
    };

    /// `compact` drops fraction digits from byte values where a row is crowded.
    static Reading reading(MetricPart part, const MetricsFrame& frame, const Locale& locale, bool compact);

    static Formatted formatted(const MenuBarItemConfig& item, const MetricsFrame& frame, const Locale& locale);
    /// The same, formatted now: `formatted` gives again what it gave for an equal frame, item and
    /// locale last time, since a frame is shown in more than one place.
    static Formatted formatAfresh(const MenuBarItemConfig& item, const MetricsFrame& frame, const Locale& locale);
};

}  // namespace vexa
