/*
 * Converts acknowledgement documents to and from JSON through the to_json and from_json overloads
 * that nlohmann's library finds by argument type, so a document converts its senders and each
 * sender its results. Readers assign their target only after every field has been read.
 */
#include "OstrelLink/AckDocument.h"

#include <nlohmann/json.hpp>

namespace ostrellink {

using nlohmann::json;
using namespace LinkJSON;

void to_json(json& j, const CommandResult& value) { j = json{{"seq", value.seq}, {"result", value.result}}; }

void from_json(const json& j, CommandResult& value) {
    value = CommandResult{readUInt64(member(j, "seq"), "seq"), readString(member(j, "result"), "result")};
}

void to_json(json& j, const SenderAck& value) {
    j = json{{"lastSeq", value.seq}, {"processedAt", dateText(value.processedAt)}, {"results", value.results}};
}

void from_json(const json& j, SenderAck& value) {
    SenderAck out;
    // A "lastSeq" that is present but unreadable does not fall back to "seq". An entry read
    // through "seq" is written back with "lastSeq".
    if (const json* last = optionalMember(j, "lastSeq")) {
        out.seq = readUInt64(*last, "lastSeq");
    } else {
        out.seq = readUInt64(member(j, "seq"), "seq");
    }
    out.processedAt = readDate(member(j, "processedAt"), "processedAt");
    if (const json* results = optionalMember(j, "results")) {
        for (const auto& element : readArray(*results, "results")) out.results.push_back(element.get<CommandResult>());
    }
    // Assigned last, so an exception from any field leaves the caller's value unchanged.
    value = std::move(out);
}

void to_json(json& j, const AckDocument& value) {
    // Starting from an object makes an empty map write as {}; a default json would write null.
    json senders = json::object();
    for (const auto& [id, ack] : value.senders) senders[id] = ack;
    j = json{{"schema", value.schema}, {"updatedAt", dateText(value.updatedAt)}, {"senders", std::move(senders)}};
}

void from_json(const json& j, AckDocument& value) {
    AckDocument out;
    out.schema = readInt64(member(j, "schema"), "schema");
    out.updatedAt = readDate(member(j, "updatedAt"), "updatedAt");
    for (const auto& [id, ack] : readObject(member(j, "senders"), "senders").items()) {
        out.senders.emplace(id, ack.get<SenderAck>());
    }
    value = std::move(out);
}

}  // namespace ostrellink
