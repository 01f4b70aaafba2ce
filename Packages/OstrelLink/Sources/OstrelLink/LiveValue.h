#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ostrellink {

/// One metric part's published reading. JSON: "metric" and "part" always; "value" and "numbers"
/// only when present (missing or null read as absent).
struct VexaMetricReading {
    std::string metric;  ///< the raw value of the part's metric domain, such as "network"
    std::string part;    ///< the part's wire name, such as "both"
    std::optional<double> value = std::nullopt;
    std::optional<std::map<std::string, double>> numbers = std::nullopt;

    bool operator==(const VexaMetricReading&) const = default;
};

/// One item's live reading. Its JSON object carries, beside the reserved keys, any number of
/// named numbers as members of their own (extraNumbers), and the text as a list of lines when it
/// has more than one.
struct LiveValue {
    std::string text;
    std::optional<double> value = std::nullopt;
    std::optional<std::vector<double>> spark = std::nullopt;
    std::map<std::string, double> extraNumbers;
    std::optional<std::vector<VexaMetricReading>> metrics = std::nullopt;

    static constexpr std::int64_t schema = 1;
    /// The member names that are never extra numbers, in writing and in reading.
    static constexpr std::array<std::string_view, 4> reservedKeys = {"text", "value", "spark", "metrics"};

    bool operator==(const LiveValue&) const = default;
};

void to_json(nlohmann::json& j, const VexaMetricReading& value);
void from_json(const nlohmann::json& j, VexaMetricReading& value);
void to_json(nlohmann::json& j, const LiveValue& value);
void from_json(const nlohmann::json& j, LiveValue& value);

}  // namespace ostrellink
