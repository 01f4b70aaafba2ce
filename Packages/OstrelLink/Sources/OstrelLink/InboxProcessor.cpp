#include "OstrelLink/InboxProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <set>
#include <tuple>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/FileDescriptor.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/InboxLock.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkLog.h"

namespace ostrellink {

namespace {

bool isTooLarge(const LinkError& error) { return error.domain() == LinkError::posixDomain && error.code() == EFBIG; }

std::size_t digitCount(std::uint64_t value) { return std::to_string(value).size(); }
std::size_t stringSize(const std::string& text) { return nlohmann::json(text).dump().size(); }

// What a result adds to the written document: {"result":…,"seq":…} and a separator.
std::size_t resultSize(const CommandResult& result) { return 19 + stringSize(result.result) + digitCount(result.seq); }
// What an entry without results adds: "key":{"lastSeq":…,"processedAt":"…","results":[]} and a
// separator.
std::size_t bareEntrySize(const std::string& sender, std::uint64_t seq) {
    return 64 + stringSize(sender) + digitCount(seq);
}
std::size_t entrySize(const std::string& sender, const SenderAck& entry) {
    std::size_t size = bareEntrySize(sender, entry.seq);
    for (const auto& result : entry.results) size += resultSize(result);
    return size;
}

// The most a new result can add: its two numbers, keys and punctuation, and a result text of a
// length no handler of the suite comes near.
constexpr std::size_t resultAllowance = 128;
// The most a new entry adds besides its key and results.
constexpr std::size_t entryAllowance = 128;

// Records one handled command in its sender's entry, keeping `size` (that of the written
// document) current.
void record(AckDocument& ack, std::size_t& size, const std::string& sender, std::uint64_t seq, std::string result,
            Date now) {
    auto [slot, added] = ack.senders.try_emplace(sender, SenderAck{0, now, {}});
    SenderAck& entry = slot->second;
    // The first of a list has no separator.
    if (added) size += bareEntrySize(sender, 0) - (ack.senders.size() == 1 ? 1 : 0);
    size = size - digitCount(entry.seq) + digitCount(seq);
    entry.seq = seq;
    entry.processedAt = now;
    entry.results.push_back(CommandResult{seq, std::move(result)});
    size += resultSize(entry.results.back()) - (entry.results.size() == 1 ? 1 : 0);
    if (entry.results.size() > InboxProcessor::resultsKept) {
        size -= resultSize(entry.results.front());
        entry.results.erase(entry.results.begin());
    }
}

}  // namespace

InboxProcessor::InboxProcessor(std::filesystem::path root, AppID receiver, InboxLimits limits)
    : paths_{std::move(root)}, receiver_(std::move(receiver)), limits_(limits) {}

bool InboxProcessor::isSuiteApp(const AppID& sender) {
    return sender == AppID::ferrow || sender == AppID::vexa || sender == AppID::prisel || sender == AppID::vintry;
}

void InboxProcessor::forgetRunsBefore(double uptime) {
    for (auto it = executions_.begin(); it != executions_.end();) {
        auto& runs = it->second;
        std::erase_if(runs, [&](double t) { return !(uptime - t < rateWindow); });
        it = runs.empty() ? executions_.erase(it) : std::next(it);
    }
}

AckDocument InboxProcessor::readAcknowledgements(Date now, const std::deque<Command>& inbox, bool& changed) const {
    try {
        if (const auto bytes = LinkFile::read(paths_, paths_.ack(receiver_))) {
            return LinkJSON::decoder().decode<AckDocument>(*bytes);
        }
        return AckDocument{supportedSchema, now, {}};
    } catch (const LinkError& error) {
        if (!isTooLarge(error)) throw;
    }
    // Only an earlier version wrote one this large. Counting everything in the inbox as handled
    // loses commands that had not run yet, but runs none twice.
    LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                   "Acknowledgements are larger than a link document can be; replaced them, counting every "
                   "command now in the inbox as handled");
    std::unordered_map<std::string, std::uint64_t> present;
    for (const Command& command : inbox) {
        auto& highest = present[command.from.rawValue];
        highest = std::max(highest, command.seq);
    }
    AckDocument ack{supportedSchema, now, {}};
    std::size_t size = 0;
    // The suite's apps first, then others while the document stays within its size.
    for (const bool suite : {true, false}) {
        for (const auto& [sender, highest] : present) {
            if (isSuiteApp(AppID{sender}) != suite) continue;
            SenderAck entry{highest, now, {}};
            const std::size_t added = entrySize(sender, entry);
            if (!suite && size + added > limits_.maximumAckSize) continue;
            size += added;
            ack.senders.emplace(sender, std::move(entry));
        }
    }
    changed = true;
    return ack;
}

bool InboxProcessor::dropOldEntries(AckDocument& ack, const std::deque<Command>& inbox) const {
    std::size_t outside = 0;
    for (const auto& [sender, entry] : ack.senders) outside += isSuiteApp(AppID{sender}) ? 0 : 1;
    if (outside <= limits_.outsideEntriesKept) return false;

    // An entry whose sender still has a command in the inbox guards it from running again.
    std::unordered_set<std::string_view> present;
    for (const Command& command : inbox) {
        if (ack.senders.contains(command.from.rawValue)) present.insert(ack.senders.find(command.from.rawValue)->first);
    }
    std::vector<std::map<std::string, SenderAck>::iterator> gone;
    for (auto it = ack.senders.begin(); it != ack.senders.end(); ++it) {
        if (!isSuiteApp(AppID{it->first}) && !present.contains(it->first)) gone.push_back(it);
    }
    const std::size_t excess = std::min(outside - limits_.outsideEntriesKept, gone.size());
    if (excess == 0) return false;
    // The least recently handled first; equal times by name, so that every pass picks the same.
    std::partial_sort(gone.begin(), gone.begin() + static_cast<std::ptrdiff_t>(excess), gone.end(),
                      [](const auto& a, const auto& b) {
                          return std::tie(a->second.processedAt, a->first) < std::tie(b->second.processedAt, b->first);
                      });
    for (std::size_t i = 0; i < excess; ++i) ack.senders.erase(gone[i]);
    return true;
}

ProcessingReport InboxProcessor::refuseOversizedInbox(Date now, const StopCheck& stop) {
    const auto inboxPath = paths_.inbox(receiver_);
    const auto folder = LinkFolder::open(paths_.root, inboxPath.parent_path(), false);
    if (!folder) return {};
    const std::string name = linkFileName(paths_.root, inboxPath);
    // Under the senders' lock, so that no send in progress is lost with it; but a holder that
    // keeps it must not keep this pass, so it is only tried for a moment.
    const auto lock =
        InboxLock::tryLock(*folder, linkFileName(paths_.root, paths_.inboxLock(receiver_)), lockAttempts, lockPause);
    if (!lock) return ProcessingReport{.unfinished = true};

    // Looked at again under the lock, since a sender may have replaced it meanwhile.
    const FileDescriptor file(
        ::openat(folder->descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return {};
        throw LinkError::posix(errno, "could not read the oversized inbox " + inboxPath.string());
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw LinkError::posix(errno, "could not read " + inboxPath.string());
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) <= LinkFile::maximumDocumentSize) {
        // Replaced by something a pass reads as usual (or refuses with its own error).
        return ProcessingReport{.unfinished = true};
    }

    bool changed = false;
    AckDocument ack = readAcknowledgements(now, {}, changed);
    if (ack.schema != supportedSchema) {
        throw LinkError(LinkError::ackSchemaDomain, ack.schema,
                        "acknowledgement schema " + std::to_string(ack.schema) + " is not supported");
    }
    std::size_t size = LinkJSON::encoder(false).encode(ack).size();

    // Per sender, the commands above its acknowledged number: how many, and the numbers of the
    // last ones, as many as results are kept. The senders outside the suite are taken while the
    // acknowledgements have room for them; the others' commands are lost with the inbox.
    struct Unrun {
        std::int64_t count = 0;
        std::set<std::uint64_t> last;
    };
    std::unordered_map<std::string, Unrun> unrun;
    std::size_t room = limits_.maximumAckSize > size ? limits_.maximumAckSize - size : 0;
    std::int64_t lost = 0;
    const auto take = [&](Command&& command) {
        const std::string& sender = command.from.rawValue;
        const auto entry = ack.senders.find(sender);
        if (command.seq <= (entry == ack.senders.end() ? 0 : entry->second.seq)) return;
        auto it = unrun.find(sender);
        if (!isSuiteApp(command.from)) {
            const bool adds = it == unrun.end() || it->second.last.size() < resultsKept;
            const std::size_t need =
                (adds ? resultAllowance : 0) +
                (entry == ack.senders.end() && it == unrun.end() ? stringSize(sender) + entryAllowance : 0);
            if (need > room) {
                ++lost;
                return;
            }
            room -= need;
        }
        if (it == unrun.end()) it = unrun.emplace(sender, Unrun{}).first;
        ++it->second.count;
        it->second.last.insert(command.seq);
        if (it->second.last.size() > resultsKept) it->second.last.erase(it->second.last.begin());
    };
    std::optional<InboxDocument::Scan> scan;
    std::string fault;
    try {
        scan = InboxDocument::scanLossy(file.get(), take, stop, maximumStreamedValue);
        // Left for a later pass, as it is.
        if (!scan) return ProcessingReport{.unfinished = true};
    } catch (const LinkError& error) {
        // What was read up to the fault still counts.
        fault = error.what();
    }
    // Commands of another schema are not this receiver's to number.
    if (scan && scan->schema != supportedSchema) unrun.clear();

    ProcessingReport report;
    for (auto& [sender, commands] : unrun) {
        for (const std::uint64_t seq : commands.last) record(ack, size, sender, seq, refusedResult, now);
        report.refused += commands.count;
    }
    if (!unrun.empty()) changed = true;
    if (changed) {
        ack.updatedAt = now;
        AtomicFileWriter::write(ack, paths_, paths_.ack(receiver_));
        report.wroteAck = true;
    }
    // Only the file that was read goes: one put in its place by a writer that did not take the
    // lock is left to the next pass.
    struct stat current {};
    const bool same = ::fstatat(folder->descriptor(), name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
                      current.st_dev == info.st_dev && current.st_ino == info.st_ino;
    if (same && ::unlinkat(folder->descriptor(), name.c_str(), 0) != 0) {
        throw LinkError::posix(errno, "could not remove the oversized inbox " + inboxPath.string());
    }
    if (!same) report.unfinished = true;
    std::string line = "Inbox of " + std::to_string(info.st_size) + " bytes is larger than a link document can be; " +
                       (same ? "removed it" : "replaced meanwhile") + ", recording " + std::to_string(report.refused) +
                       " unrun commands of " + std::to_string(unrun.size()) + " senders as ignored";
    if (lost > 0)
        line += "; " + std::to_string(lost) + " commands of senders without room in the acknowledgements are lost";
    if (scan && scan->schema != supportedSchema) line += "; it is of schema " + std::to_string(scan->schema);
    if (!fault.empty()) line += "; reading stopped at a fault (" + fault + ")";
    LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error, line);
    return report;
}

ProcessingReport InboxProcessor::process(Date now, double uptime, const Handler& handler, const StopCheck& stop) {
    std::optional<std::string> bytes;
    try {
        bytes = LinkFile::read(paths_, paths_.inbox(receiver_));
    } catch (const LinkError& error) {
        if (!isTooLarge(error)) throw;
        // Nothing can read it whole, and senders that only ever append would keep it that size:
        // the link would stop for good.
        return refuseOversizedInbox(now, stop);
    }
    if (!bytes) return {};

    // Built one command at a time, never as a whole document; a deque grows without moving them.
    std::deque<Command> commands;
    const auto scan = InboxDocument::scanLossy(
        *bytes, [&](Command&& command) { commands.push_back(std::move(command)); }, [&] { commands.clear(); });
    bytes.reset();
    if (scan.schema != supportedSchema) {
        // Another version of the suite wrote it; nothing here can run, but it should not go
        // unnoticed either.
        if (reportedSchema_ != scan.schema) {
            reportedSchema_ = scan.schema;
            LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                           "Inbox schema " + std::to_string(scan.schema) + " is not supported; no command runs");
        }
        return ProcessingReport{.skipped = scan.skipped};
    }
    reportedSchema_.reset();

    bool changed = false;
    AckDocument ack = readAcknowledgements(now, commands, changed);
    if (ack.schema != supportedSchema) {
        throw LinkError(LinkError::ackSchemaDomain, ack.schema,
                        "acknowledgement schema " + std::to_string(ack.schema) + " is not supported");
    }
    changed |= dropOldEntries(ack, commands);
    std::size_t ackSize = LinkJSON::encoder(false).encode(ack).size();

    ProcessingReport report{.skipped = scan.skipped};
    // Sorted by number, commands of equal numbers in the order of the file.
    std::vector<std::uint32_t> order(commands.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return commands[a].seq < commands[b].seq; });
    // Every run of this pass happens at one uptime, so the window is cut once for all senders.
    forgetRunsBefore(uptime);

    std::size_t outsidersHandled = 0;
    for (const std::uint32_t index : order) {
        const Command& command = commands[index];
        const std::string& sender = command.from.rawValue;
        const auto entry = ack.senders.find(sender);
        const bool known = entry != ack.senders.end();
        if (command.seq <= (known ? entry->second.seq : 0)) continue;
        if (stop && stop()) {
            report.unfinished = true;
            break;
        }

        if (!isSuiteApp(command.from)) {
            if (outsidersHandled >= limits_.commandsPerPass) {
                ++report.postponed;
                continue;
            }
            const std::size_t growth = resultAllowance + (known ? 0 : stringSize(sender) + entryAllowance);
            if (ackSize + growth > limits_.maximumAckSize) {
                ++report.heldBack;
                continue;
            }
            ++outsidersHandled;
        }

        auto& runs = executions_[sender];
        std::string result;
        if (runs.size() >= commandsPerWindow) {
            ++report.dropped;
            result = refusedResult;
        } else {
            runs.push_back(uptime);
            result = handler(command);
            ++report.processed;
        }
        record(ack, ackSize, sender, command.seq, std::move(result), now);
        changed = true;
    }

    // A malformed or held-back command stays in the inbox and is met again at every pass: the
    // same count is told once.
    if (report.skipped > 0 && report.skipped != toldSkipped_) {
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Skipped malformed commands: " + std::to_string(report.skipped));
    }
    toldSkipped_ = report.skipped;
    if (report.dropped > 0) {
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Rate limited commands: " + std::to_string(report.dropped));
    }
    if (report.heldBack > 0 && report.heldBack != toldHeldBack_) {
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Acknowledgements are full; commands of senders outside the suite wait: " +
                           std::to_string(report.heldBack));
    }
    toldHeldBack_ = report.heldBack;
    if (changed) {
        ack.updatedAt = now;
        AtomicFileWriter::write(ack, paths_, paths_.ack(receiver_));
        report.wroteAck = true;
    }
    return report;
}

}  // namespace ostrellink
