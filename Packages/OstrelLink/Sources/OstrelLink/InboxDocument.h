#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

    /// What a lenient reading found besides the commands.
    struct Scan {
        std::int64_t schema = 0;
        std::int64_t skipped = 0;  ///< elements of "commands" that could not be read as commands
    };
    /// Called with each command that could be read, in the order of the file.
    using Take = std::function<void(Command&&)>;

    /// The lenient reading of decodeLossy as a stream: no document is built, only one command at a
    /// time, handed to `take`. A later "commands" key replaces an earlier one: `restart` is called
    /// when it begins, and the count of skipped elements starts again. Throws as decodeLossy.
    static Scan scanLossy(std::string_view bytes, const Take& take, const std::function<void()>& restart = {});

    /// The same, reading the open file `fd` from where it stands, in pieces, so that memory stays
    /// bounded whatever its size (commands of a replaced "commands" array have been handed over): a value or a run of
    /// blank space longer than `maximumToken` bytes fails the reading (decoding domain, dataCorrupted). `stop` is asked
    /// between pieces; once it answers true the reading ends and gives none. Throws LinkError also when the file cannot
    /// be read (POSIX domain).
    static std::optional<Scan> scanLossy(int fd, const Take& take, const std::function<bool()>& stop,
                                         std::size_t maximumToken);

    bool operator==(const InboxDocument&) const = default;
};

// Strict: one command that cannot be read fails the whole document.
void to_json(nlohmann::json& j, const InboxDocument& value);
void from_json(const nlohmann::json& j, InboxDocument& value);

}  // namespace ostrellink
