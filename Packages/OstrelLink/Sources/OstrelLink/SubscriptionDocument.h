#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "OstrelLink/Identifiers.h"
#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

/// A sibling's declaration of interest in this app's documents (subscriptions/<app>.json). This
/// app only reads them; the decoder does not check "schema".
struct SubscriptionDocument {
    std::int64_t schema = 1;
    AppID appID;
    Date updatedAt;
    std::vector<std::string> topics;
    bool active = false;

    bool operator==(const SubscriptionDocument&) const = default;
};

void to_json(nlohmann::json& j, const SubscriptionDocument& value);
void from_json(const nlohmann::json& j, SubscriptionDocument& value);

}  // namespace ostrellink
