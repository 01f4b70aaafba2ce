#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "OstrelLink/AckDocument.h"
#include "OstrelLink/Command.h"
#include "OstrelLink/Identifiers.h"
#include "OstrelLink/LinkPaths.h"

namespace ostrellink {

/// What one pass over the inbox did.
struct ProcessingReport {
    std::int64_t skipped = 0;    ///< inbox elements that could not be read as commands
    std::int64_t processed = 0;  ///< commands handed to the handler
    std::int64_t dropped = 0;    ///< commands refused by the rate limit
    bool wroteAck = false;       ///< whether the acknowledgement document was written

    bool operator==(const ProcessingReport&) const = default;
};

/// The receiving side of the command channel. A pass runs every command newer than what was
/// acknowledged for its sender, in sequence order, holds each sender to a rate limit and records
/// the outcome per sender in the acknowledgement document. The inbox belongs to the senders and
/// is never changed here; it is read without their lock, since they replace it atomically.
///
/// Not safe for concurrent use: one owner calls process from one executor at a time.
class InboxProcessor {
public:
    static constexpr std::int64_t supportedSchema = 1;
    /// Seconds of system uptime over which a sender's runs are counted.
    static constexpr double rateWindow = 1.0;
    static constexpr std::size_t commandsPerWindow = 20;
    static constexpr std::size_t resultsKept = 50;
    /// The result recorded for a command the rate limit refused; it is never retried.
    static constexpr const char* refusedResult = "ignored";

    /// Called once per command that runs, in processing order; returns the result text.
    using Handler = std::function<std::string(const Command&)>;

    /// Touches no file.
    InboxProcessor(std::filesystem::path root, AppID receiver);

    /// One pass. `now` dates everything written; `uptime` (system uptime in seconds) drives the
    /// rate limit. Throws LinkError: the file system's or decoder's error for the inbox or the
    /// acknowledgement document (nothing run), OstrelLink.ackSchema for an acknowledgement
    /// document of another schema (nothing run), or the writer's error after the commands ran.
    ProcessingReport process(Date now, double uptime, const Handler& handler);

    /// How many senders the rate limit remembers: those with a run in the last window.
    std::size_t rememberedSenders() const noexcept { return executions_.size(); }

private:
    // Keeps only the runs inside the window and forgets senders with none left, so the history
    // holds at most commandsPerWindow entries for each sender active in the last window.
    void forgetRunsBefore(double uptime);

    LinkPaths paths_;
    AppID receiver_;
    std::unordered_map<std::string, std::vector<double>> executions_;
    // The unsupported inbox schema last reported, so that an inbox left at one stays one line.
    std::optional<std::int64_t> reportedSchema_;
};

}  // namespace ostrellink
