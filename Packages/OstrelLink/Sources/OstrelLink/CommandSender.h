#pragma once

#include "OstrelLink/Command.h"
#include "OstrelLink/Identifiers.h"
#include "OstrelLink/LinkPaths.h"
#include "OstrelLink/NotificationCenter.h"

namespace ostrellink {

/// The sending side of the command channel. Senders in every process serialize on an exclusive
/// lock of the file beside the receiver's inbox (inbox path + ".lock", 0600, never written to and
/// never removed); the receiver reads the inbox without it, relying on the atomic replace.
namespace CommandSender {

/// Appends one command to the receiver's inbox and wakes the receiver. Its number is one past
/// the highest of this sender's numbers in the inbox and in the receiver's acknowledgements (a
/// missing or unreadable acknowledgement document counts as none). Under the same lock, this
/// sender's commands that the acknowledgements already cover are dropped from the inbox, so a busy
/// sender's inbox holds only what still waits; other senders' commands are kept as they are. The
/// inbox's folder is reached from the root without following links (LinkFolder). Returns the
/// command.
///
/// Throws LinkError and appends nothing when: a folder on the way is refused
/// (OstrelLink.unsafeFolder); the folder or the lock file cannot be made or the lock taken (POSIX
/// domain, errno); the inbox cannot be read or decoded (its error); the inbox
/// has another schema (OstrelLink.inboxSchema, code: that schema); the sender's last number is
/// the largest there is (OstrelLink.seqOverflow, 1); the inbox cannot be written (the writer's).
Command send(const LinkPaths& paths, const AppID& from, const AppID& to, const Operation& operation,
             NotificationCenter& center = *NotificationCenter::sessionBus());

}  // namespace CommandSender

}  // namespace ostrellink
