/*
 * Maps a subscription document to a JSON object and back, with the date passing through the shared
 * text helpers. The reader stores the schema number without comparing it to a supported one, and
 * assigns the result last, so an exception leaves the caller's document unchanged.
 */
#include "OstrelLink/SubscriptionDocument.h"

#include <nlohmann/json.hpp>

namespace ostrellink {

using nlohmann::json;
using namespace LinkJSON;

void to_json(json& j, const SubscriptionDocument& value) {
    j = json{{"schema", value.schema},
             {"appID", value.appID},
             {"updatedAt", dateText(value.updatedAt)},
             {"topics", value.topics},
             {"active", value.active}};
}

void from_json(const json& j, SubscriptionDocument& value) {
    SubscriptionDocument out;
    out.schema = readInt64(member(j, "schema"), "schema");
    out.appID = member(j, "appID").get<AppID>();
    out.updatedAt = readDate(member(j, "updatedAt"), "updatedAt");
    for (const auto& topic : readArray(member(j, "topics"), "topics")) out.topics.push_back(readString(topic, "topic"));
    out.active = readBool(member(j, "active"), "active");
    value = std::move(out);
}

}  // namespace ostrellink
