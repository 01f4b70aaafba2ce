#include "OstrelLink/InboxProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/InboxLock.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkLog.h"

namespace ostrellink {

namespace {

// The one allowance of the senders outside the suite. No sender can take it: an identifier is
// never empty in the suite, and an empty one counts as outside the suite like any other.
const std::string outsidersAllowance;

bool isTooLarge(const LinkError& error) { return error.domain() == LinkError::posixDomain && error.code() == EFBIG; }

// What one sender entry adds to the written document: its key, the entry and the separators.
std::size_t entrySize(const std::string& sender, const SenderAck& entry) {
    return nlohmann::json(sender).dump().size() + nlohmann::json(entry).dump().size() + 2;
}

// The most a new result can add: its two numbers, keys and punctuation, and a result text of a
// length no handler of the suite comes near.
constexpr std::size_t resultAllowance = 128;
// The most a new entry adds besides its key and results.
constexpr std::size_t entryAllowance = 128;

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

void InboxProcessor::removeOversizedInbox() {
    const auto inboxPath = paths_.inbox(receiver_);
    const auto folder = LinkFolder::open(paths_.root, inboxPath.parent_path(), false);
    if (!folder) return;
    const std::string name = linkFileName(paths_.root, inboxPath);
    // Under the senders' lock, so that no send in progress is lost with it; looked at again there,
    // since a sender may have replaced it meanwhile.
    const InboxLock lock(*folder, linkFileName(paths_.root, paths_.inboxLock(receiver_)));
    struct stat info {};
    if (::fstatat(folder->descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) <= LinkFile::maximumDocumentSize) return;
    if (::unlinkat(folder->descriptor(), name.c_str(), 0) != 0) {
        throw LinkError::posix(errno, "could not remove the oversized inbox " + inboxPath.string());
    }
    LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                   "Inbox of " + std::to_string(info.st_size) +
                       " bytes is larger than a link document can be; removed it with the commands in it");
}

ProcessingReport InboxProcessor::process(Date now, double uptime, const Handler& handler) {
    std::optional<std::string> bytes;
    try {
        bytes = LinkFile::read(paths_, paths_.inbox(receiver_));
    } catch (const LinkError& error) {
        if (!isTooLarge(error)) throw;
        // Nothing can read it, and senders that only ever append would keep it that size: the
        // link would stop for good.
        removeOversizedInbox();
        return {};
    }
    if (!bytes) return {};

    auto [inbox, skipped] = InboxDocument::decodeLossy(*bytes);
    bytes.reset();
    if (inbox.schema != supportedSchema) {
        // Another version of the suite wrote it; nothing here can run, but it should not go
        // unnoticed either.
        if (reportedSchema_ != inbox.schema) {
            reportedSchema_ = inbox.schema;
            LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                           "Inbox schema " + std::to_string(inbox.schema) + " is not supported; no command runs");
        }
        return ProcessingReport{.skipped = skipped};
    }
    reportedSchema_.reset();

    // Who has a command in the inbox, and the highest number of each.
    std::unordered_map<std::string, std::uint64_t> present;
    for (const Command& command : inbox.commands) {
        auto& highest = present[command.from.rawValue];
        highest = std::max(highest, command.seq);
    }

    const auto ackPath = paths_.ack(receiver_);
    AckDocument ack{supportedSchema, now, {}};
    bool changed = false;
    try {
        if (const auto ackBytes = LinkFile::read(paths_, ackPath)) {
            ack = LinkJSON::decoder().decode<AckDocument>(*ackBytes);
        }
    } catch (const LinkError& error) {
        if (!isTooLarge(error)) throw;
        // Only an earlier version wrote one this large. Counting everything in the inbox as
        // handled loses commands that had not run yet, but runs none twice.
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Acknowledgements are larger than a link document can be; replaced them, counting every "
                       "command now in the inbox as handled");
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
    }
    if (ack.schema != supportedSchema) {
        throw LinkError(LinkError::ackSchemaDomain, ack.schema,
                        "acknowledgement schema " + std::to_string(ack.schema) + " is not supported");
    }

    // A sender without a command in the inbox has nothing that could run twice.
    changed |= std::erase_if(ack.senders, [&](const auto& entry) { return !present.contains(entry.first); }) > 0;
    present.clear();
    std::size_t ackSize = LinkJSON::encoder(false).encode(ack).size();

    ProcessingReport report{.skipped = skipped};
    std::stable_sort(inbox.commands.begin(), inbox.commands.end(),
                     [](const Command& a, const Command& b) { return a.seq < b.seq; });
    // Every run of this pass happens at one uptime, so the window is cut once for all senders.
    forgetRunsBefore(uptime);

    std::size_t outsidersHandled = 0;
    for (const Command& command : inbox.commands) {
        const std::string& sender = command.from.rawValue;
        const auto entry = ack.senders.find(sender);
        const bool known = entry != ack.senders.end();
        if (command.seq <= (known ? entry->second.seq : 0)) continue;

        const bool suite = isSuiteApp(command.from);
        if (!suite) {
            if (outsidersHandled >= limits_.commandsPerPass) {
                ++report.postponed;
                continue;
            }
            const std::size_t growth =
                resultAllowance + (known ? 0 : nlohmann::json(sender).dump().size() + entryAllowance);
            if (ackSize + growth > limits_.maximumAckSize) {
                ++report.heldBack;
                continue;
            }
            ++outsidersHandled;
        }

        auto& runs = executions_[suite ? sender : outsidersAllowance];
        std::string result;
        if (runs.size() >= commandsPerWindow) {
            ++report.dropped;
            result = refusedResult;
        } else {
            runs.push_back(uptime);
            result = handler(command);
            ++report.processed;
        }

        auto [slot, added] = ack.senders.try_emplace(sender, SenderAck{0, now, {}});
        SenderAck& updated = slot->second;
        const std::size_t before = added ? 0 : entrySize(sender, updated);
        updated.seq = command.seq;
        updated.processedAt = now;
        updated.results.push_back(CommandResult{command.seq, std::move(result)});
        if (updated.results.size() > resultsKept) {
            updated.results.erase(updated.results.begin(),
                                  updated.results.end() - static_cast<std::ptrdiff_t>(resultsKept));
        }
        ackSize = ackSize - before + entrySize(sender, updated);
        changed = true;
    }

    if (report.skipped > 0) {
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Skipped malformed commands: " + std::to_string(report.skipped));
    }
    if (report.dropped > 0) {
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Rate limited commands: " + std::to_string(report.dropped));
    }
    if (report.heldBack > 0) {
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Acknowledgements are full; commands of senders outside the suite wait: " +
                           std::to_string(report.heldBack));
    }
    if (changed) {
        ack.updatedAt = now;
        AtomicFileWriter::write(ack, paths_, ackPath);
        report.wroteAck = true;
    }
    return report;
}

}  // namespace ostrellink
