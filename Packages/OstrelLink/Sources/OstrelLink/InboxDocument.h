#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "OstrelLink/Command.h"

namespace ostrellink {

/// A receiving app's inbox: the commands senders appended, in the order they appended them.
/// Senders rewrite it whole; the receiver only reads it. The decoder does not check "schema".
struct InboxDocument {
    std::int64_t schema = 1;
    std::vector<Command> commands;

    /// Reads an inbox and keeps what can be kept: one malformed command is left out and counted
    /// instead of failing the document. Returns the document and the number of commands left
    /// out. Throws LinkError (decoding domain) when the text is not JSON, "schema" is not an
    /// integer, or "commands" is missing or not an array.
    static std::pair<InboxDocument, std::int64_t> decodeLossy(std::string_view bytes);

    bool operator==(const InboxDocument&) const = default;
};

// Strict: one command that cannot be read fails the whole document.
void to_json(nlohmann::json& j, const InboxDocument& value);
void from_json(const nlohmann::json& j, InboxDocument& value);

}  // namespace ostrellink
