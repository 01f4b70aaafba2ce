#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Vexa/Platform/SystemAccess.h"

namespace vexa {

/// One reading of the kernel's cumulative per-processor load counters.
struct ProcessorLoadInfo {
    std::uint32_t processorCount = 0;
    /// Four words per processor, in the kernel's order of processors: user, system, idle, nice.
    std::vector<std::uint32_t> words;
    /// The logical number of each processor listed, or empty when they are numbered 0 to
    /// count − 1. Linux leaves offline processors out, so the numbers can have gaps.
    std::vector<std::int32_t> processorNumbers;
};

class ProcessorLoadSource {
public:
    virtual ~ProcessorLoadSource() = default;
    /// Replaces `info` with the current counters, reusing its storage; false when the read fails.
    virtual bool read(ProcessorLoadInfo& info) = 0;
};

class LoadAverageSource {
public:
    virtual ~LoadAverageSource() = default;
    /// Fills the load averages over 1, 5 and 15 minutes, as getloadavg does: returns how many it
    /// filled, or −1 when it could not read them.
    virtual int read(std::array<double, 3>& averages) = 0;
};

/// The registry's processor entries, from which the core clusters are told apart.
class CPUTopologySource {
public:
    virtual ~CPUTopologySource() = default;
    /// Each processor entry's properties in registry order (none for an entry whose properties
    /// cannot be read); none when the registry has no processor entries at all.
    virtual std::optional<std::vector<std::optional<RegistryProperties>>> processorEntries() = 0;
};

}  // namespace vexa
