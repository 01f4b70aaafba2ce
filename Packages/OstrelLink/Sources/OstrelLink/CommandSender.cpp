#include "OstrelLink/CommandSender.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <system_error>

#include "OstrelLink/AckDocument.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/InboxLock.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkNotifier.h"

namespace ostrellink::CommandSender {

namespace {

// The receiver's acknowledgement of this sender, when there is a readable one.
std::uint64_t acknowledged(const LinkPaths& paths, const AppID& to, const AppID& from) {
    try {
        const auto bytes = LinkFile::read(paths, paths.ack(to));
        if (!bytes) return 0;
        const auto ack = LinkJSON::decoder().decode<AckDocument>(*bytes);
        const auto entry = ack.senders.find(from.rawValue);
        return entry == ack.senders.end() ? 0 : entry->second.seq;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

Command send(const LinkPaths& paths, const AppID& from, const AppID& to, const Operation& operation,
             NotificationCenter& center) {
    const auto inboxPath = paths.inbox(to);
    const std::string inboxName = linkFileName(paths.root, inboxPath);
    const auto folder = LinkFolder::open(paths.root, inboxPath.parent_path(), true);
    if (!folder) throw LinkError::posix(ENOENT, "could not create the folder of " + inboxPath.string());
    const InboxLock lock(*folder, linkFileName(paths.root, paths.inboxLock(to)));

    InboxDocument inbox;
    if (const auto bytes = LinkFile::read(*folder, inboxName)) {
        inbox = InboxDocument::decodeLossy(*bytes).first;
        if (inbox.schema != 1) {
            throw LinkError(LinkError::inboxSchemaDomain, inbox.schema,
                            "inbox schema " + std::to_string(inbox.schema) + " is not supported");
        }
        // Elements that could not be read are not carried over.
    }

    const std::uint64_t acked = acknowledged(paths, to, from);
    std::uint64_t last = acked;
    for (const Command& command : inbox.commands) {
        if (command.from == from) last = std::max(last, command.seq);
    }
    if (last == std::numeric_limits<std::uint64_t>::max()) {
        throw LinkError(LinkError::seqOverflowDomain, 1, "no sequence number is left for " + from.rawValue);
    }
    // This sender's commands that the receiver has handled are of no use to anyone any more: a
    // busy sender's inbox stays as small as what is still waiting.
    std::erase_if(inbox.commands, [&](const Command& c) { return c.from == from && c.seq <= acked; });

    Command command{last + 1, from, operation};
    inbox.schema = 1;
    inbox.commands.push_back(command);
    AtomicFileWriter::write(inbox, *folder, inboxName);
    // Still under the lock, so that the receiver's wake-up follows this very inbox.
    LinkNotifier::post(from, center);
    return command;
}

}  // namespace ostrellink::CommandSender
