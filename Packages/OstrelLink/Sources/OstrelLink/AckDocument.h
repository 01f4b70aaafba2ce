#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

/// The outcome of one handled command, as the receiver's handler named it ("ok", "ignored", …).
struct CommandResult {
    std::uint64_t seq = 0;
    std::string result;

    bool operator==(const CommandResult&) const = default;
};

/// One sender's state at the receiver.
///
/// JSON: "lastSeq", "processedAt", "results". Reading also takes the older key "seq" when
/// "lastSeq" is missing or null; a missing or null "results" reads as none.
struct SenderAck {
    std::uint64_t seq = 0;  ///< the highest sequence number of this sender that was handled
    Date processedAt;
    std::vector<CommandResult> results;  ///< oldest first

    std::uint64_t lastSeq() const noexcept { return seq; }
    static constexpr std::int64_t schema = 1;
    bool operator==(const SenderAck&) const = default;
};

/// What a receiving app has handled, per sender (acks/<receiver>.json). The decoder does not
/// check "schema".
struct AckDocument {
    std::int64_t schema = 1;
    Date updatedAt;
    std::map<std::string, SenderAck> senders;  ///< keyed by the sender's identifier text

    bool operator==(const AckDocument&) const = default;
};

void to_json(nlohmann::json& j, const CommandResult& value);
void from_json(const nlohmann::json& j, CommandResult& value);
void to_json(nlohmann::json& j, const SenderAck& value);
void from_json(const nlohmann::json& j, SenderAck& value);
void to_json(nlohmann::json& j, const AckDocument& value);
void from_json(const nlohmann::json& j, AckDocument& value);

}  // namespace ostrellink
