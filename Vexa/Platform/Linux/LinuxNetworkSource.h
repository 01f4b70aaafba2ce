#pragma once

#include <memory>
#include <string>

#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/NetlinkRouteWatch.h"
#include "Vexa/Platform/Linux/RootFolder.h"
#include "Vexa/Platform/NetworkSource.h"

namespace vexa {

/// Network interfaces from /proc/net/dev (64-bit counters) and /sys/class/net/<name>/flags, the
/// primary interface from the default routes of /proc/net/route and /proc/net/ipv6_route, and
/// change notices from a netlink route socket. Files are read under a root folder.
class LinuxNetworkSource final : public NetworkSource {
public:
    explicit LinuxNetworkSource(const RootFolder& root = {});

    bool watchChanges(std::function<void()> onChange) override;
    void pollChanges() override;
    /// The device of the IPv4 default route with the lowest metric, else of the IPv6 one.
    std::optional<std::string> primaryInterface() override;
    bool readInterfaces(const std::optional<std::string>& only, std::vector<InterfaceReading>& out) override;

private:
    std::optional<std::string> defaultRouteIPv4();
    std::optional<std::string> defaultRouteIPv6();
    /// Reads the interface's flags file, kept open in `flagsFiles_[index]`; false when it is gone.
    bool readFlags(InterfaceReading& reading, std::size_t index);

    KeptKernelFile dev_;
    std::string routePath_;
    std::string ipv6RoutePath_;
    std::string flagsPath_;  // reused: root + "/sys/class/net/" + name + "/flags"
    std::size_t flagsPrefixLength_ = 0;
    // The flags files of the interfaces of the last reading, in the order they were read.
    std::vector<KeptKernelFile> flagsFiles_;
    KernelFileBuffer buffer_;
    KernelFileBuffer flagsBuffer_{256};
    std::unique_ptr<NetlinkRouteWatch> watch_;
    std::function<void()> onChange_;
};

}  // namespace vexa
