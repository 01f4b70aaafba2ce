#include "OstrelLink/CommandSender.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <system_error>

#include "OstrelLink/AckDocument.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkNotifier.h"

namespace ostrellink::CommandSender {

namespace {

// The exclusive lock on an inbox's lock file, held for the object's life.
class InboxLock {
public:
    explicit InboxLock(const std::filesystem::path& path) {
        // Never through a link: a planted one must not make us create or lock a file elsewhere.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) throw LinkError::posix(errno, "could not open the lock file " + path.string());
        int r;
        while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            const int error = errno;
            ::close(fd_);
            throw LinkError::posix(error, "could not lock " + path.string());
        }
    }
    ~InboxLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    InboxLock(const InboxLock&) = delete;
    InboxLock& operator=(const InboxLock&) = delete;

private:
    int fd_ = -1;
};

// The receiver's acknowledgement of this sender, when there is a readable one.
std::uint64_t acknowledged(const std::filesystem::path& ackPath, const AppID& from) {
    try {
        const auto bytes = LinkFile::read(ackPath);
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
    {
        std::error_code error;
        std::filesystem::create_directories(inboxPath.parent_path(), error);
        if (error) {
            throw LinkError::posix(error.value(), "could not create the folder " + inboxPath.parent_path().string());
        }
    }
    const InboxLock lock(paths.inboxLock(to));

    InboxDocument inbox;
    if (const auto bytes = LinkFile::read(inboxPath)) {
        inbox = InboxDocument::decodeLossy(*bytes).first;
        if (inbox.schema != 1) {
            throw LinkError(LinkError::inboxSchemaDomain, inbox.schema,
                            "inbox schema " + std::to_string(inbox.schema) + " is not supported");
        }
        // Elements that could not be read are not carried over.
    }

    std::uint64_t last = acknowledged(paths.ack(to), from);
    for (const Command& command : inbox.commands) {
        if (command.from == from) last = std::max(last, command.seq);
    }
    if (last == std::numeric_limits<std::uint64_t>::max()) {
        throw LinkError(LinkError::seqOverflowDomain, 1, "no sequence number is left for " + from.rawValue);
    }

    Command command{last + 1, from, operation};
    inbox.schema = 1;
    inbox.commands.push_back(command);
    AtomicFileWriter::write(inbox, inboxPath);
    // Still under the lock, so that the receiver's wake-up follows this very inbox.
    LinkNotifier::post(from, center);
    return command;
}

}  // namespace ostrellink::CommandSender
