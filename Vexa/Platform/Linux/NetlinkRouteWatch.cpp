#include "Vexa/Platform/Linux/NetlinkRouteWatch.h"

#include <linux/io_uring.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vexa {

/// One multishot poll of the socket on an io_uring of its own. The kernel adds a completion to
/// the ring each time the socket becomes readable (or fails, as on an overflow); the ring's
/// counters are read from the memory it shares with us.
class NetlinkRouteWatch::ReadinessRing {
public:
    /// A ring polling `socket`; invalid when the kernel offers no io_uring or no multishot poll.
    explicit ReadinessRing(int socket) : socket_(socket) {
        io_uring_params params{};
        // Completions are made when the sampling thread next enters the kernel, rather than by
        // interrupting it while it runs; every sample enters the kernel before it drains. A thread
        // asleep when the socket becomes readable is still woken once for it.
        params.flags = IORING_SETUP_COOP_TASKRUN;
        int fd = static_cast<int>(::syscall(__NR_io_uring_setup, 4, &params));
        if (fd < 0 && errno == EINVAL) {
            params = {};
            fd = static_cast<int>(::syscall(__NR_io_uring_setup, 4, &params));
        }
        if (fd < 0) return;
        ring_.reset(fd);
        if (!(params.features & IORING_FEAT_SINGLE_MMAP)) return;
        ringBytes_ = std::max<std::size_t>(params.sq_off.array + params.sq_entries * sizeof(std::uint32_t),
                                           params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
        void* rings = ::mmap(nullptr, ringBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                             static_cast<off_t>(IORING_OFF_SQ_RING));
        if (rings == MAP_FAILED) return;
        rings_ = static_cast<char*>(rings);
        entriesBytes_ = params.sq_entries * sizeof(io_uring_sqe);
        void* entries = ::mmap(nullptr, entriesBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                               static_cast<off_t>(IORING_OFF_SQES));
        if (entries == MAP_FAILED) return;
        entries_ = static_cast<io_uring_sqe*>(entries);
        sqTail_ = reinterpret_cast<std::uint32_t*>(rings_ + params.sq_off.tail);
        sqFlags_ = reinterpret_cast<std::uint32_t*>(rings_ + params.sq_off.flags);
        sqMask_ = *reinterpret_cast<std::uint32_t*>(rings_ + params.sq_off.ring_mask);
        sqArray_ = reinterpret_cast<std::uint32_t*>(rings_ + params.sq_off.array);
        cqHead_ = reinterpret_cast<std::uint32_t*>(rings_ + params.cq_off.head);
        cqTail_ = reinterpret_cast<std::uint32_t*>(rings_ + params.cq_off.tail);
        cqMask_ = *reinterpret_cast<std::uint32_t*>(rings_ + params.cq_off.ring_mask);
        completions_ = reinterpret_cast<io_uring_cqe*>(rings_ + params.cq_off.cqes);
        armed_ = arm();
    }

    ~ReadinessRing() {
        if (entries_) ::munmap(entries_, entriesBytes_);
        if (rings_) ::munmap(rings_, ringBytes_);
    }
    ReadinessRing(const ReadinessRing&) = delete;
    ReadinessRing& operator=(const ReadinessRing&) = delete;

    bool valid() const { return armed_; }

    /// Whether the socket became readable or failed since the last call: its completions are
    /// taken, and the poll armed again where the kernel ended it. Also true once the ring
    /// failed, so that the socket is read at every drain from then on.
    bool takeReadiness() {
        if (!armed_) return true;
        // Completions the ring had no room for wait in the kernel until asked for.
        if (__atomic_load_n(sqFlags_, __ATOMIC_ACQUIRE) & IORING_SQ_CQ_OVERFLOW)
            ::syscall(__NR_io_uring_enter, ring_.get(), 0, 0, IORING_ENTER_GETEVENTS, nullptr, 0);
        const std::uint32_t head = *cqHead_;
        const std::uint32_t tail = __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE);
        if (head == tail) return false;
        bool ended = false, refused = false;
        for (std::uint32_t at = head; at != tail; ++at) {
            const io_uring_cqe& completion = completions_[at & cqMask_];
            if (!(completion.flags & IORING_CQE_F_MORE)) ended = true;
            // A kernel without multishot polls refuses the request: the socket is read at every
            // drain from then on.
            if (completion.res < 0 && completion.res != -ECANCELED) refused = true;
        }
        __atomic_store_n(cqHead_, tail, __ATOMIC_RELEASE);
        if (refused) {
            armed_ = false;
        } else if (ended) {
            armed_ = arm();
        }
        return true;
    }

private:
    bool arm() {
        const std::uint32_t tail = *sqTail_;
        const std::uint32_t index = tail & sqMask_;
        io_uring_sqe& entry = entries_[index];
        std::memset(&entry, 0, sizeof entry);
        entry.opcode = IORING_OP_POLL_ADD;
        entry.fd = socket_;
        entry.poll32_events = POLLIN;
        entry.len = IORING_POLL_ADD_MULTI;
        sqArray_[index] = index;
        __atomic_store_n(sqTail_, tail + 1, __ATOMIC_RELEASE);
        for (;;) {
            const long submitted = ::syscall(__NR_io_uring_enter, ring_.get(), 1, 0, 0, nullptr, 0);
            if (submitted == 1) return true;
            if (submitted < 0 && errno == EINTR) continue;
            return false;
        }
    }

    int socket_;
    FileDescriptor ring_;
    char* rings_ = nullptr;
    std::size_t ringBytes_ = 0;
    io_uring_sqe* entries_ = nullptr;
    std::size_t entriesBytes_ = 0;
    std::uint32_t* sqTail_ = nullptr;
    std::uint32_t* sqFlags_ = nullptr;
    std::uint32_t sqMask_ = 0;
    std::uint32_t* sqArray_ = nullptr;
    std::uint32_t* cqHead_ = nullptr;
    std::uint32_t* cqTail_ = nullptr;
    std::uint32_t cqMask_ = 0;
    io_uring_cqe* completions_ = nullptr;
    bool armed_ = false;
};

NetlinkRouteWatch::NetlinkRouteWatch(bool toldWhenReadable) : buffer_(16384) {
    socket_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket_.valid()) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        socket_.reset();
        return;
    }
    if (!toldWhenReadable) return;
    auto ring = std::make_unique<ReadinessRing>(socket_.get());
    if (ring->valid()) ring_ = std::move(ring);
}

NetlinkRouteWatch::~NetlinkRouteWatch() = default;

bool NetlinkRouteWatch::drain() {
    if (!socket_.valid()) return false;
    // Nothing arrived since the last drain: no read, which would only come back empty.
    if (ring_ && !ring_->takeReadiness()) return false;
    bool changed = false;
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        ssize_t n = ::recvfrom(socket_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The kernel dropped notices for us: something changed that we did not hear about.
            if (errno == ENOBUFS) {
                changed = true;
                continue;
            }
            break;  // EAGAIN: nothing more pending
        }
        if (senderLength != sizeof sender || sender.nl_family != AF_NETLINK || sender.nl_pid != 0) continue;
        int length = static_cast<int>(n);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer_.data()); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            switch (message->nlmsg_type) {
                case RTM_NEWLINK:
                case RTM_DELLINK:
                case RTM_NEWROUTE:
                case RTM_DELROUTE: changed = true; break;
                default: break;
            }
        }
    }
    return changed;
}

}  // namespace vexa
