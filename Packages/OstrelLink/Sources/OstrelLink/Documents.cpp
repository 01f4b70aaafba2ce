/*
 * Converts the published documents and their parts to and from JSON values. The JSON library finds
 * these overloads by argument type, so a document reaches its parts through plain assignment when
 * writing and get<T>() when reading: the items document calls the item's converters, which call
 * those of the attention marker and the metric parts. Each reader completes a separate value and
 * assigns it last, so a throw at any depth leaves the caller's value unchanged.
 */
#include "OstrelLink/Documents.h"

#include <limits>

namespace ostrellink {

using nlohmann::json;
using namespace LinkJSON;

namespace {

std::string requiredString(const json& j, const char* key) { return readString(member(j, key), key); }

// Only a missing key or null gives nullopt; a value that is present but not a string still throws.
std::optional<std::string> optionalString(const json& j, const char* key) {
    if (const json* v = optionalMember(j, key)) return readString(*v, key);
    return std::nullopt;
}

// The first element that fails to convert throws out of the loop, so one bad element rejects the
// whole list and the document around it, unlike the lossy inbox reading, which skips it.
template <typename T>
std::vector<T> listOf(const json& value, std::string_view what) {
    std::vector<T> list;
    for (const auto& element : readArray(value, what)) list.push_back(element.get<T>());
    return list;
}

}  // namespace

void to_json(json& j, const AppPresence& value) {
    // The braces make an object, not an array, because each entry is a pair that starts with a
    // string.
    j = json{{"schema", value.schema},
             {"appID", value.appID},
             {"version", value.version},
             {"capabilities", value.capabilities},
             {"heartbeat", dateText(value.heartbeat)},
             {"pid", value.pid}};
}

void from_json(const json& j, AppPresence& value) {
    AppPresence out;
    out.schema = readInt64(member(j, "schema"), "schema");
    out.appID = member(j, "appID").get<AppID>();
    out.version = requiredString(j, "version");
    for (const auto& capability : readArray(member(j, "capabilities"), "capabilities")) {
        out.capabilities.push_back(readString(capability, "capability"));
    }
    out.heartbeat = readDate(member(j, "heartbeat"), "heartbeat");
    // Read at 64 bits and checked before narrowing, because the cast alone would wrap: 2147483648
    // is one past the 32-bit maximum and would turn into -2147483648. Here it throws typeMismatch
    // instead.
    const std::int64_t pid = readInt64(member(j, "pid"), "pid");
    if (pid < std::numeric_limits<std::int32_t>::min() || pid > std::numeric_limits<std::int32_t>::max()) {
        throw LinkError::decoding(LinkError::typeMismatch, "pid: " + std::to_string(pid) + " is out of range");
    }
    out.pid = static_cast<std::int32_t>(pid);
    value = std::move(out);
}

void to_json(json& j, const VexaMetricPart& value) { j = json{{"metric", value.metric}, {"part", value.part}}; }

void from_json(const json& j, VexaMetricPart& value) {
    value = VexaMetricPart{requiredString(j, "metric"), requiredString(j, "part")};
}

void to_json(json& j, const Attention& value) {
    j = json{{"level", value.level}, {"reason", value.reason}, {"since", dateText(value.since)}};
}

void from_json(const json& j, Attention& value) {
    Attention out;
    // Text that names no known level does not throw; it reads as an unknown level carrying that
    // text.
    out.level = member(j, "level").get<AttentionLevel>();
    out.reason = requiredString(j, "reason");
    out.since = readDate(member(j, "since"), "since");
    value = std::move(out);
}

void to_json(json& j, const VexaItem& value) {
    // Built key by key, since a braced list could not leave out the optional keys that are unset.
    j = json::object();
    j["id"] = value.id;
    j["title"] = value.title;
    j["symbol"] = value.symbol;
    j["autosaveName"] = value.autosaveName;
    j["axIdentifier"] = value.axIdentifier;
    j["enabled"] = value.enabled;
    j["visible"] = value.visible;
    j["visibilityOwner"] = value.visibilityOwner;
    if (value.attention) j["attention"] = *value.attention;
    // Tests whether the list is set, not whether it has elements: an empty list is written as []
    // and reads back as an empty list, distinct from an absent one.
    if (value.metrics) j["metrics"] = *value.metrics;
    if (value.display) j["display"] = *value.display;
    if (value.layout) j["layout"] = *value.layout;
}

void from_json(const json& j, VexaItem& value) {
    VexaItem out;
    out.id = requiredString(j, "id");
    out.title = requiredString(j, "title");
    out.symbol = requiredString(j, "symbol");
    out.autosaveName = requiredString(j, "autosaveName");
    out.axIdentifier = requiredString(j, "axIdentifier");
    out.enabled = readBool(member(j, "enabled"), "enabled");
    out.visible = readBool(member(j, "visible"), "visible");
    out.visibilityOwner = member(j, "visibilityOwner").get<VisibilityOwner>();
    if (const json* v = optionalMember(j, "attention")) out.attention = v->get<Attention>();
    if (const json* v = optionalMember(j, "metrics")) out.metrics = listOf<VexaMetricPart>(*v, "metrics");
    out.display = optionalString(j, "display");
    out.layout = optionalString(j, "layout");
    value = std::move(out);
}

void to_json(json& j, const VexaItemsDocument& value) {
    j = json{{"schema", value.schema}, {"updatedAt", dateText(value.updatedAt)}, {"items", value.items}};
}

void from_json(const json& j, VexaItemsDocument& value) {
    VexaItemsDocument out;
    out.schema = readInt64(member(j, "schema"), "schema");
    out.updatedAt = readDate(member(j, "updatedAt"), "updatedAt");
    out.items = listOf<VexaItem>(member(j, "items"), "items");
    value = std::move(out);
}

void to_json(json& j, const VexaLiveDocument& value) {
    j = json{{"schema", value.schema}, {"ts", value.ts}, {"values", value.values}};
}

void from_json(const json& j, VexaLiveDocument& value) {
    VexaLiveDocument out;
    out.schema = readInt64(member(j, "schema"), "schema");
    out.ts = readDouble(member(j, "ts"), "ts");
    // A JSON object holds each key once, so emplace does not meet an identifier already in the
    // map.
    for (const auto& [id, live] : readObject(member(j, "values"), "values").items()) {
        out.values.emplace(id, live.get<LiveValue>());
    }
    value = std::move(out);
}

}  // namespace ostrellink
