#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ostrellink {

/// The library's lines in the unified log: the journal, with the subsystem and category as fields
/// of their own, or standard error where no journal runs. Tests swap the sink to read the lines.
namespace LinkLog {

inline constexpr const char* subsystem = "zer.ozidedezizad.oded";
/// Root resolution, the container and the change notification.
inline constexpr const char* linkCategory = "link";
/// The inbox processor.
inline constexpr const char* inboxCategory = "inbox";

enum class Level { info, error };

/// The longest message a line carries, in bytes. Messages name files and say what failed, never
/// carry a document's bytes; this holds whatever a path or an error's text brings along.
inline constexpr std::size_t maximumMessageLength = 1024;

/// The text cut to at most `limit` bytes, at a character's start, ending in "…" when cut.
std::string bounded(std::string_view text, std::size_t limit = maximumMessageLength);

struct Record {
    std::string category;
    Level level = Level::info;
    std::string message;

    bool operator==(const Record&) const = default;
};

using Sink = std::function<void(const Record&)>;

/// Writes one line, its message bounded to maximumMessageLength. Safe from any thread.
void write(const char* category, Level level, const std::string& message);

/// Sends every later line to `sink` instead of the journal (none restores the journal) and
/// returns the sink it replaces.
Sink replaceSink(Sink sink);

}  // namespace LinkLog

}  // namespace ostrellink
