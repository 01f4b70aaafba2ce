#pragma once

#include <functional>
#include <string>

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

struct Record {
    std::string category;
    Level level = Level::info;
    std::string message;

    bool operator==(const Record&) const = default;
};

using Sink = std::function<void(const Record&)>;

/// Writes one line. Safe from any thread.
void write(const char* category, Level level, const std::string& message);

/// Sends every later line to `sink` instead of the journal (none restores the journal) and
/// returns the sink it replaces.
Sink replaceSink(Sink sink);

}  // namespace LinkLog

}  // namespace ostrellink
