#pragma once

#include <string>
#include <vector>

#include "Vexa/Platform/CPUSources.h"
#include "Vexa/Platform/Linux/FileDescriptor.h"
#include "Vexa/Platform/Linux/RootFolder.h"

namespace vexa {

/// Per-processor ticks from the `cpuN` lines of proc/stat under `root`: user = user,
/// nice = nice, system = system + irq + softirq, idle = idle + iowait (steal and guest left out).
/// Each summed counter is kept from going backwards per processor (iowait can), then truncated to
/// 32 bits. Offline processors have no line, so the processor numbers can have gaps.
class LinuxProcessorLoadSource final : public ProcessorLoadSource {
public:
    explicit LinuxProcessorLoadSource(const RootFolder& root = {});

    bool read(ProcessorLoadInfo& info) override;

private:
    struct Summed {
        std::uint64_t user = 0;
        std::uint64_t system = 0;
        std::uint64_t idle = 0;
        std::uint64_t nice = 0;
    };

    bool readCPULines(std::size_t& length);

    std::string path_;
    // Kept open: the kernel renders the file afresh on every read from offset 0.
    FileDescriptor file_;
    std::vector<char> buffer_;
    // Indexed by processor number: the highest sums handed out so far.
    std::vector<Summed> highest_;
};

/// getloadavg.
class LinuxLoadAverageSource final : public LoadAverageSource {
public:
    int read(std::array<double, 3>& averages) override;
};

/// Processor entries of hybrid CPUs, from the processor lists in sys/devices/cpu_core/cpus
/// (cluster type "P") and sys/devices/cpu_atom/cpus ("E") under `root`, ordered by processor
/// number. Other machines have neither list and so no processor entries.
class LinuxCPUTopologySource final : public CPUTopologySource {
public:
    explicit LinuxCPUTopologySource(RootFolder root = {});
    std::optional<std::vector<std::optional<RegistryProperties>>> processorEntries() override;

private:
    RootFolder root_;
};

/// Parses a kernel processor list such as "0-3,8,10-11"; none when it is malformed.
std::optional<std::vector<std::int32_t>> parseProcessorList(std::string_view text);

}  // namespace vexa
