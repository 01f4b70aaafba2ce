#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexa {

/// Everything one status item draws; compared to skip redrawing an unchanged item.
struct StatusRenderModel {
    /// One drawn reading.
    struct Segment {
        std::string text;
        /// Name of the symbol drawn before the text.
        std::optional<std::string> symbol;
        /// Points; the row's room is shared out in proportion to these.
        double preferredWidth = 0;

        bool operator==(const Segment&) const = default;
    };

    /// The status item's length in points.
    double width = 0;
    /// One row when inline, two when stacked.
    std::vector<std::vector<Segment>> rows;
    bool showsMeriduneMark = false;
    /// Accessibility value and tool tip.
    std::string spokenValue;

    bool operator==(const StatusRenderModel&) const = default;
};

}  // namespace vexa
