#include "OstrelLink/InboxDocument.h"

#include <nlohmann/json.hpp>

#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

using nlohmann::json;
using namespace LinkJSON;

std::pair<InboxDocument, std::int64_t> InboxDocument::decodeLossy(std::string_view bytes) {
    const json document = decoder().parse(bytes);
    InboxDocument inbox;
    inbox.schema = readInt64(member(document, "schema"), "schema");
    std::int64_t skipped = 0;
    for (const auto& element : readArray(member(document, "commands"), "commands")) {
        try {
            inbox.commands.push_back(element.get<Command>());
        } catch (const LinkError&) {
            ++skipped;
        } catch (const json::exception&) {
            ++skipped;
        }
    }
    return {std::move(inbox), skipped};
}

void to_json(json& j, const InboxDocument& value) { j = json{{"schema", value.schema}, {"commands", value.commands}}; }

void from_json(const json& j, InboxDocument& value) {
    InboxDocument out;
    out.schema = readInt64(member(j, "schema"), "schema");
    for (const auto& element : readArray(member(j, "commands"), "commands")) {
        out.commands.push_back(element.get<Command>());
    }
    value = std::move(out);
}

}  // namespace ostrellink
