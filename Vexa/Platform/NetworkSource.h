#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

/// One network interface's cumulative counters as the kernel gives them.
struct InterfaceReading {
    /// The kernel's name for it: any bytes, not yet fit for display.
    std::string name;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    bool isUp = false;
    bool isLoopback = false;
};

/// Where the network sampler's numbers come from.
class NetworkSource {
public:
    virtual ~NetworkSource() = default;

    /// Starts watching the routing configuration: `onChange` then runs inside pollChanges()
    /// whenever it changed since the previous poll. False when no watch could be set up.
    virtual bool watchChanges(std::function<void()> onChange) = 0;
    /// Delivers the change notices that arrived since the last poll; never blocks.
    virtual void pollChanges() = 0;

    /// The system's primary interface (the one the default route leaves by), or none.
    virtual std::optional<std::string> primaryInterface() = 0;

    /// Fills `out` with the counters of the interface named `only` when the system knows it,
    /// else with those of every interface, in the system's order. False when the counters
    /// cannot be read; `out` is reused so that a steady sampler allocates nothing.
    virtual bool readInterfaces(const std::optional<std::string>& only, std::vector<InterfaceReading>& out) = 0;
};

}  // namespace vexa
