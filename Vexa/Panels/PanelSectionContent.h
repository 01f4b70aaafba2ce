#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Panels/PanelValue.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Workspace.h"

namespace vexa {

/// Everything a metric section of the panel shows for one part, computed from one frame: the
/// heading, the large reading, the detail rows, the trend's format and what follows the trend.
struct PanelSectionContent {
    struct Detail {
        std::string label;
        std::string value;
        bool operator==(const Detail&) const = default;
    };
    struct ProcessLine {
        ProcessIdentity id;
        std::string name;
        std::string value;
        bool operator==(const ProcessLine&) const = default;
    };
    enum class Footer { processes, diagnose, none };

    std::string title;   // the metric domain's title
    std::string symbol;  // the heading's symbol name
    std::string reading;
    /// For used memory: " / " and the total, shown smaller after the reading.
    std::optional<std::string> readingSuffix;
    std::vector<Detail> details;
    /// "Warning" or "Critical" while memory is under pressure; none otherwise.
    std::optional<std::string> pressureBadge;
    PanelValue trendFormat = PanelValue::percent;
    Footer footer = Footer::none;
    /// The first five busiest processes; none (or empty) while the list is still being collected.
    std::optional<std::vector<ProcessLine>> processes;

    static PanelSectionContent make(MetricPart part, const MetricsFrame& frame, const Locale& locale);
};

/// The identifier of the network inspector, the URL command that starts its diagnosis, and the
/// action of the network sections' button: hand the diagnosis to the inspector when it is
/// installed, else open its product page (when that link is on). The outcome is not reported.
struct SeyfoldDiagnosis {
    SeyfoldDiagnosis() = delete;

    static constexpr std::string_view applicationIdentifier = "vav.edovedarazoz.ezavadedodazizud";
    static constexpr std::string_view speedURL = "rovoradovide://speed";

    static void run(Workspace& workspace);
};

}  // namespace vexa
