#pragma once

#include <cstdint>
#include <vector>

#include "Vexa/Platform/Linux/FileDescriptor.h"

namespace vexa {

/// A non-blocking NETLINK_ROUTE socket subscribed to the link and route groups. It is drained
/// at each sample instead of being waited on, so the sampling queue never blocks on it.
class NetlinkRouteWatch {
public:
    NetlinkRouteWatch();

    bool isOpen() const { return socket_.valid(); }
    /// Reads every pending message. True when a link or route message came from the kernel, or
    /// when the socket overflowed and notices were lost. Messages from other processes are
    /// ignored: anyone may send to our address, only the kernel speaks for the routing tables.
    bool drain();

    /// The socket, so that tests can talk to the kernel through it.
    int fd() const { return socket_.get(); }

private:
    FileDescriptor socket_;
    std::vector<char> buffer_;
};

}  // namespace vexa
