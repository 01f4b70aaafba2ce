#include "OstrelLink/InboxProcessor.h"

#include <algorithm>

#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkLog.h"

namespace ostrellink {

InboxProcessor::InboxProcessor(std::filesystem::path root, AppID receiver)
    : paths_{std::move(root)}, receiver_(std::move(receiver)) {}

void InboxProcessor::forgetRunsBefore(double uptime) {
    for (auto it = executions_.begin(); it != executions_.end();) {
        auto& runs = it->second;
        std::erase_if(runs, [&](double t) { return !(uptime - t < rateWindow); });
        it = runs.empty() ? executions_.erase(it) : std::next(it);
    }
}

ProcessingReport InboxProcessor::process(Date now, double uptime, const Handler& handler) {
    const auto bytes = LinkFile::read(paths_.inbox(receiver_));
    if (!bytes) return {};

    auto [inbox, skipped] = InboxDocument::decodeLossy(*bytes);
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

    const auto ackPath = paths_.ack(receiver_);
    AckDocument ack{supportedSchema, now, {}};
    if (const auto ackBytes = LinkFile::read(ackPath)) ack = LinkJSON::decoder().decode<AckDocument>(*ackBytes);
    if (ack.schema != supportedSchema) {
        throw LinkError(LinkError::ackSchemaDomain, ack.schema,
                        "acknowledgement schema " + std::to_string(ack.schema) + " is not supported");
    }

    ProcessingReport report{.skipped = skipped};
    std::stable_sort(inbox.commands.begin(), inbox.commands.end(),
                     [](const Command& a, const Command& b) { return a.seq < b.seq; });
    // Every run of this pass happens at one uptime, so the window is cut once for all senders.
    forgetRunsBefore(uptime);

    for (const Command& command : inbox.commands) {
        const std::string& sender = command.from.rawValue;
        const auto entry = ack.senders.find(sender);
        if (command.seq <= (entry == ack.senders.end() ? 0 : entry->second.seq)) continue;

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

        SenderAck& updated = ack.senders.try_emplace(sender, SenderAck{0, now, {}}).first->second;
        updated.seq = command.seq;
        updated.processedAt = now;
        updated.results.push_back(CommandResult{command.seq, std::move(result)});
        if (updated.results.size() > resultsKept) {
            updated.results.erase(updated.results.begin(),
                                  updated.results.end() - static_cast<std::ptrdiff_t>(resultsKept));
        }
    }

    if (report.skipped > 0) {
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Skipped malformed commands: " + std::to_string(report.skipped));
    }
    if (report.dropped > 0) {
        LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::error,
                       "Rate limited commands: " + std::to_string(report.dropped));
    }
    if (report.processed + report.dropped > 0) {
        ack.updatedAt = now;
        AtomicFileWriter::write(ack, ackPath);
        report.wroteAck = true;
    }
    return report;
}

}  // namespace ostrellink
