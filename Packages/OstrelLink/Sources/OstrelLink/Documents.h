#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "OstrelLink/Identifiers.h"
#include "OstrelLink/JSONCoding.h"
#include "OstrelLink/LiveValue.h"

// The documents this app publishes for its siblings. Each is one JSON object keyed by its field
// names; an absent optional field is left out (never null) and reads back from a missing key or
// null. Required keys that are missing or of another JSON type fail the whole document; unknown
// keys are ignored; nothing is validated beyond the JSON types (not even "schema").

namespace ostrellink {

/// One metric part that an item displays: the domain's raw value and the part's wire name.
struct VexaMetricPart {
    std::string metric;
    std::string part;

    bool operator==(const VexaMetricPart&) const = default;
};

/// An item's attention marker; every field is required in JSON.
struct Attention {
    AttentionLevel level;
    std::string reason;
    Date since;

    static constexpr std::int64_t schema = 1;
    bool operator==(const Attention&) const = default;
};

/// One published menu-bar item.
struct VexaItem {
    std::string id;
    std::string title;
    std::string symbol;
    std::string autosaveName;
    std::string axIdentifier;
    bool enabled = false;
    bool visible = false;
    VisibilityOwner visibilityOwner;
    std::optional<Attention> attention = std::nullopt;
    std::optional<std::vector<VexaMetricPart>> metrics = std::nullopt;
    std::optional<std::string> display = std::nullopt;
    std::optional<std::string> layout = std::nullopt;

    static constexpr std::int64_t schema = 1;
    bool operator==(const VexaItem&) const = default;
};

/// The published list of this app's items (vexa/items.json).
struct VexaItemsDocument {
    std::int64_t schema = 1;
    Date updatedAt;  ///< when the document was built, not when it was written
    std::vector<VexaItem> items;

    bool operator==(const VexaItemsDocument&) const = default;
};

/// The published live readings of every item (vexa/live.json).
struct VexaLiveDocument {
    std::int64_t schema = 1;
    double ts = 0;  ///< the frame's time in seconds since 1970, with fraction; a number, not date text
    std::map<std::string, LiveValue> values;  ///< keyed by item identifier

    bool operator==(const VexaLiveDocument&) const = default;
};

/// One app's announcement of itself (apps/<app>.json), replaced whole at every heartbeat and never
/// removed: readers tell a stopped app by the age of `heartbeat`. Every key is required when
/// reading; "schema" and "pid" must be whole numbers within their fields' ranges.
struct AppPresence {
    std::int64_t schema = 1;
    AppID appID;
    std::string version;
    std::vector<std::string> capabilities;
    Date heartbeat;
    std::int32_t pid = 0;

    bool operator==(const AppPresence&) const = default;
};

void to_json(nlohmann::json& j, const AppPresence& value);
void from_json(const nlohmann::json& j, AppPresence& value);
void to_json(nlohmann::json& j, const VexaMetricPart& value);
void from_json(const nlohmann::json& j, VexaMetricPart& value);
void to_json(nlohmann::json& j, const Attention& value);
void from_json(const nlohmann::json& j, Attention& value);
void to_json(nlohmann::json& j, const VexaItem& value);
void from_json(const nlohmann::json& j, VexaItem& value);
void to_json(nlohmann::json& j, const VexaItemsDocument& value);
void from_json(const nlohmann::json& j, VexaItemsDocument& value);
void to_json(nlohmann::json& j, const VexaLiveDocument& value);
void from_json(const nlohmann::json& j, VexaLiveDocument& value);

}  // namespace ostrellink
