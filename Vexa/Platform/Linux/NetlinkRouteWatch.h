#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Vexa/Platform/Linux/FileDescriptor.h"

namespace vexa {

/// A non-blocking NETLINK_ROUTE socket subscribed to the link and route groups. It is drained
/// at each sample instead of being waited on, so the sampling queue never blocks on it.
///
/// Most samples find nothing pending. Where the kernel offers io_uring, a poll of the socket
/// stays armed on a ring whose completions lie in memory shared with the kernel: a drain looks
/// there first and reads the socket only once the kernel has said it became readable (or
/// overflowed), so a sample without notices makes no system call for them. Without io_uring
/// (too old a kernel, or turned off) every drain reads the socket until it is empty.
class NetlinkRouteWatch {
public:
    /// `toldWhenReadable` false reads the socket at every drain, as where io_uring is missing.
    explicit NetlinkRouteWatch(bool toldWhenReadable = true);
    ~NetlinkRouteWatch();
    NetlinkRouteWatch(const NetlinkRouteWatch&) = delete;
    NetlinkRouteWatch& operator=(const NetlinkRouteWatch&) = delete;

    bool isOpen() const { return socket_.valid(); }
    /// Reads every pending message. True when a link or route message came from the kernel, or
    /// when the socket overflowed and notices were lost. Messages from other processes are
    /// ignored: anyone may send to our address, only the kernel speaks for the routing tables.
    bool drain();
    /// Whether drains are told by the kernel when there is something to read.
    bool toldWhenReadable() const { return ring_ != nullptr; }

    /// The socket, so that tests can talk to the kernel through it.
    int fd() const { return socket_.get(); }

private:
    class ReadinessRing;

    FileDescriptor socket_;
    std::vector<char> buffer_;
    // Declared after the socket: dropped first, which ends its poll of the socket.
    std::unique_ptr<ReadinessRing> ring_;
};

}  // namespace vexa
