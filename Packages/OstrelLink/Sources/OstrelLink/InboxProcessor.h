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
    /// New commands of senders outside the suite left to the next pass by the bound on one pass;
    /// the next pass can take them at once.
    std::int64_t postponed = 0;
    /// New commands of senders outside the suite held back because the acknowledgements of such
    /// senders are full; they wait until other senders' commands leave the inbox.
    std::int64_t heldBack = 0;

    bool operator==(const ProcessingReport&) const = default;
};

/// The bounds of one inbox pass (see InboxProcessor); tests lower them to reach them cheaply.
struct InboxLimits {
    /// Commands of senders outside the suite handled in one pass, at most.
    std::size_t commandsPerPass = 5000;
    /// The size up to which entries of senders outside the suite are added to the
    /// acknowledgements: half of the largest document a reader takes (LinkFile).
    std::size_t maximumAckSize = 8 * 1024 * 1024;
};

/// The receiving side of the command channel. A pass runs every command newer than what was
/// acknowledged for its sender, in sequence order, holds each sender to a rate limit and records
/// the outcome per sender in the acknowledgement document. The inbox belongs to the senders and
/// is read without their lock, since they replace it atomically; it is only ever removed here,
/// under their lock, when it has grown past what any pass can read.
///
/// Bounds, so that no sender can make a pass, the acknowledgements or the rate limit unbounded:
/// - An acknowledgement entry is kept only for a sender that still has a command in the inbox; a
///   sender whose commands are gone has nothing left that could run twice.
/// - The apps of the suite (AppID's named apps) each have their own allowance of 20 commands a
///   second; every other sender shares one allowance of 20 a second, so that changing "from"
///   gains nothing.
/// - A pass handles (runs or refuses) at most 5,000 commands of senders outside the suite and
///   leaves the rest to the next pass (ProcessingReport::postponed).
/// - Entries of senders outside the suite are added only while the acknowledgement document stays
///   within 8 MiB, half of what a reader takes; further such commands wait
///   (ProcessingReport::heldBack). The apps of the suite are never held back by either bound.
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
    /// Whether the sender is one of the apps of the suite, with an allowance of its own.
    static bool isSuiteApp(const AppID& sender);

    /// Called once per command that runs, in processing order; returns the result text.
    using Handler = std::function<std::string(const Command&)>;

    /// Touches no file.
    InboxProcessor(std::filesystem::path root, AppID receiver, InboxLimits limits = {});

    /// One pass. `now` dates everything written; `uptime` (system uptime in seconds) drives the
    /// rate limit. Throws LinkError: the file system's or decoder's error for the inbox or the
    /// acknowledgement document (nothing run), OstrelLink.ackSchema for an acknowledgement
    /// document of another schema (nothing run), OstrelLink.unsafeFolder for a refused link
    /// folder (nothing run), or the writer's error after the commands ran.
    ///
    /// Documents too large to read do not stop the link for good: an inbox past the limit is
    /// removed under the senders' lock (its commands are lost, and logged as such); an
    /// acknowledgement document past it is replaced by one that counts every command now in the
    /// inbox as handled, so that none runs twice.
    ProcessingReport process(Date now, double uptime, const Handler& handler);

    /// How many allowances the rate limit remembers: those with a run in the last window (the
    /// senders outside the suite count as one).
    std::size_t rememberedSenders() const noexcept { return executions_.size(); }

private:
    // Keeps only the runs inside the window and forgets senders with none left, so the history
    // holds at most commandsPerWindow entries for each allowance active in the last window.
    void forgetRunsBefore(double uptime);
    // Removes an inbox that grew past what can be read, under the senders' lock.
    void removeOversizedInbox();

    LinkPaths paths_;
    AppID receiver_;
    InboxLimits limits_;
    std::unordered_map<std::string, std::vector<double>> executions_;
    // The unsupported inbox schema last reported, so that an inbox left at one stays one line.
    std::optional<std::int64_t> reportedSchema_;
};

}  // namespace ostrellink
