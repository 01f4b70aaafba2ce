#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/LinuxNetworkSource.h"
#include "Vexa/Platform/Linux/NetlinkRouteWatch.h"

using namespace vexa;
using vexa::testing::fixturesRoot;

namespace {

std::vector<std::string> names(const std::vector<InterfaceReading>& readings) {
    std::vector<std::string> result;
    for (const auto& r : readings) result.push_back(r.name);
    return result;
}

}  // namespace

TEST(LinuxNetworkSource, PrimaryIsTheLowestMetricUpDefaultRouteIPv4First) {
    struct Case {
        const char* fixture;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"network-basic", "eth0"},    // metric 100 beats 600; the down default and IPv6 don't count
        {"network-ipv6only", "wg0"},  // no IPv4 default; rejected and lo defaults skipped
        {"network-noroute", std::nullopt},
        {"no-such-root", std::nullopt},
    };
    for (const Case& c : cases) {
        LinuxNetworkSource source(fixturesRoot() / c.fixture);
        EXPECT_EQ(source.primaryInterface(), c.expected) << c.fixture;
    }
}

TEST(LinuxNetworkSource, ReadsSixtyFourBitCountersAndFlags) {
    LinuxNetworkSource source(fixturesRoot() / "network-basic");
    std::vector<InterfaceReading> out;
    ASSERT_TRUE(source.readInterfaces(std::nullopt, out));
    // "broken" is malformed and "gone" has no flags any more: both are left out.
    ASSERT_EQ(names(out), (std::vector<std::string>{"lo", "eth0", "wlan0", "docker0"}));
    EXPECT_TRUE(out[0].isLoopback);
    EXPECT_TRUE(out[0].isUp);
    EXPECT_EQ(out[1].bytesIn, 38'768'867'000'123u);
    EXPECT_EQ(out[1].bytesOut, 71'060u);
    EXPECT_TRUE(out[1].isUp);
    EXPECT_FALSE(out[1].isLoopback);
    EXPECT_EQ(out[2].bytesIn, 5'000'000'000u);  // no blank after the colon
    EXPECT_EQ(out[2].bytesOut, 6'000'000'000u);
    EXPECT_FALSE(out[3].isUp);
}

TEST(LinuxNetworkSource, ANamedInterfaceIsReadAloneWhenItExists) {
    LinuxNetworkSource source(fixturesRoot() / "network-basic");
    std::vector<InterfaceReading> out;
    ASSERT_TRUE(source.readInterfaces(std::string("wlan0"), out));
    ASSERT_EQ(names(out), (std::vector<std::string>{"wlan0"}));
    EXPECT_EQ(out[0].bytesIn, 5'000'000'000u);

    // A name the system does not know asks for every interface, as does one whose flags vanished.
    ASSERT_TRUE(source.readInterfaces(std::string("ppp9"), out));
    EXPECT_EQ(out.size(), 4u);
    ASSERT_TRUE(source.readInterfaces(std::string("gone"), out));
    EXPECT_TRUE(out.empty());

    LinuxNetworkSource missing(fixturesRoot() / "no-such-root");
    EXPECT_FALSE(missing.readInterfaces(std::nullopt, out));
}

TEST(LinuxNetworkSource, LiveMachineListsItsInterfaces) {
    LinuxNetworkSource source;
    std::vector<InterfaceReading> out;
    ASSERT_TRUE(source.readInterfaces(std::nullopt, out));
    ASSERT_FALSE(out.empty());
    if (auto primary = source.primaryInterface()) {
        ASSERT_TRUE(source.readInterfaces(primary, out));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].name, *primary);
    }
    EXPECT_TRUE(source.watchChanges([] {}));
    source.pollChanges();  // returns at once
}

namespace {

struct Request {
    nlmsghdr header;
    rtgenmsg body;
};

Request linkRequest(std::uint16_t type, std::uint16_t flags) {
    Request request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = flags;
    request.header.nlmsg_seq = 1;
    request.body.rtgen_family = AF_UNSPEC;
    return request;
}

}  // namespace

// Told by the kernel when the socket becomes readable (where io_uring is on) and reading it at
// every drain, the watch hears the same.
TEST(NetlinkRouteWatch, HearsTheKernelAndNobodyElse) {
    for (bool told : {true, false}) {
        SCOPED_TRACE(told ? "told when readable" : "reading at every drain");
        NetlinkRouteWatch watch(told);
        ASSERT_TRUE(watch.isOpen());
        if (told) {
            std::ifstream disabled("/proc/sys/kernel/io_uring_disabled");
            int setting = -1;
            if (disabled >> setting && setting == 0) {
                EXPECT_TRUE(watch.toldWhenReadable());
            }
        } else {
            EXPECT_FALSE(watch.toldWhenReadable());
        }
        EXPECT_FALSE(watch.drain());  // nothing pending, and no waiting for it

        // Another process posing as the kernel: a route message sent straight to our address.
        sockaddr_nl ours{};
        socklen_t length = sizeof ours;
        ASSERT_EQ(getsockname(watch.fd(), reinterpret_cast<sockaddr*>(&ours), &length), 0);
        int other = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        ASSERT_GE(other, 0);
        Request forged = linkRequest(RTM_NEWROUTE, 0);
        ssize_t sent = sendto(other, &forged, sizeof forged, 0, reinterpret_cast<sockaddr*>(&ours), sizeof ours);
        int sendError = errno;
        close(other);
        if (sent < 0) {
            ASSERT_EQ(sendError, EPERM);  // unprivileged processes may not even do that
        } else {
            EXPECT_FALSE(watch.drain());
        }

        // The kernel's answer to a link dump comes from port 0, like its notices.
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        Request dump = linkRequest(RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP);
        ASSERT_EQ(sendto(watch.fd(), &dump, sizeof dump, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel),
                  static_cast<ssize_t>(sizeof dump));
        EXPECT_TRUE(watch.drain());
        EXPECT_FALSE(watch.drain());
        // Heard again after that: the kernel goes on telling.
        ASSERT_EQ(sendto(watch.fd(), &dump, sizeof dump, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel),
                  static_cast<ssize_t>(sizeof dump));
        EXPECT_TRUE(watch.drain());
    }
}
