#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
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
    /// Commands of an inbox too large to read, recorded as refused before it was removed.
    std::int64_t refused = 0;
    /// The work this pass had to leave for a later one: an inbox too large to read whose
    /// senders' lock was busy, or a stop that came before every command was handled.
    bool unfinished = false;

    bool operator==(const ProcessingReport&) const = default;
};

/// The bounds of one inbox pass (see InboxProcessor); tests lower them to reach them cheaply.
struct InboxLimits {
    /// Commands of senders outside the suite handled in one pass, at most.
    std::size_t commandsPerPass = 5000;
    /// The size up to which entries of senders outside the suite are added to the
    /// acknowledgements: half of the largest document a reader takes (LinkFile).
    std::size_t maximumAckSize = 8 * 1024 * 1024;
    /// Entries of senders outside the suite kept once their commands left the inbox.
    std::size_t outsideEntriesKept = 1000;
};

/// The receiving side of the command channel. A pass runs every command newer than what was
/// acknowledged for its sender, in sequence order, holds each sender to a rate limit and records
/// the outcome per sender in the acknowledgement document. The inbox belongs to the senders and
/// is read without their lock, since they replace it atomically; it is only ever removed here,
/// under their lock, when it has grown past what any pass can read.
///
/// Bounds, so that no sender can make a pass, the acknowledgements or the rate limit unbounded:
/// - Every sender has its own allowance of 20 commands a second, in or outside the suite; the
///   history holds at most 20 runs for each sender that ran a command in the last second.
/// - A pass handles (runs or refuses) at most 5,000 commands of senders outside the suite and
///   leaves the rest to the next pass (ProcessingReport::postponed).
/// - The entries of the apps of the suite (AppID's named apps) are never removed. Entries of
///   other senders whose commands left the inbox are kept up to 1,000; beyond that the least
///   recently handled go first. An entry whose sender still has a command in the inbox stays,
///   so that nothing runs twice.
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
    /// Tries at the senders' lock within one pass, and the pause between two: the pass never
    /// waits on a holder for more than about 100 ms.
    static constexpr int lockAttempts = 6;
    static constexpr std::chrono::milliseconds lockPause{20};
    /// The longest value or run of blank space read from an inbox too large to read whole.
    static constexpr std::size_t maximumStreamedValue = 1024 * 1024;
    /// Whether the sender is one of the apps of the suite, whose entry is never removed.
    static bool isSuiteApp(const AppID& sender);

    /// Called once per command that runs, in processing order; returns the result text.
    using Handler = std::function<std::string(const Command&)>;
    /// Asked between commands; true ends the pass there (what ran is still acknowledged).
    using StopCheck = std::function<bool()>;

    /// Touches no file.
    InboxProcessor(std::filesystem::path root, AppID receiver, InboxLimits limits = {});

    /// One pass. `now` dates everything written; `uptime` (system uptime in seconds) drives the
    /// rate limit. Throws LinkError: the file system's or decoder's error for the inbox or the
    /// acknowledgement document (nothing run), OstrelLink.ackSchema for an acknowledgement
    /// document of another schema (nothing run), OstrelLink.unsafeFolder for a refused link
    /// folder (nothing run), or the writer's error after the commands ran.
    ///
    /// Documents too large to read do not stop the link for good: an inbox past the limit is read
    /// as a stream under the senders' lock, every command in it above its sender's acknowledged
    /// number is recorded as refused ("ignored"), and the inbox is removed; when the lock stays
    /// busy this is left to a later pass (ProcessingReport::unfinished). An acknowledgement
    /// document past the limit is replaced by one that counts every command now in the inbox as
    /// handled, so that none runs twice.
    ProcessingReport process(Date now, double uptime, const Handler& handler, const StopCheck& stop = {});

    /// How many senders the rate limit remembers: those with a run in the last window.
    std::size_t rememberedSenders() const noexcept { return executions_.size(); }

private:
    // Keeps only the runs inside the window and forgets senders with none left, so the history
    // holds at most commandsPerWindow entries for each sender active in the last window.
    void forgetRunsBefore(double uptime);
    // The acknowledgement document, or a new one; the inbox's commands stand in for one too
    // large to read.
    AckDocument readAcknowledgements(Date now, const std::deque<Command>& inbox, bool& changed) const;
    // Drops the entries of senders outside the suite past the bound (see the class); true when
    // one went.
    bool dropOldEntries(AckDocument& ack, const std::deque<Command>& inbox) const;
    // Records the commands of an inbox too large to read as refused and removes it.
    ProcessingReport refuseOversizedInbox(Date now, const StopCheck& stop);

    LinkPaths paths_;
    AppID receiver_;
    InboxLimits limits_;
    std::unordered_map<std::string, std::vector<double>> executions_;
    // The unsupported inbox schema last reported, so that an inbox left at one stays one line.
    std::optional<std::int64_t> reportedSchema_;
    // The counts of the last pass's malformed and held-back commands, logged only when they change.
    std::int64_t toldSkipped_ = 0;
    std::int64_t toldHeldBack_ = 0;
};

}  // namespace ostrellink
