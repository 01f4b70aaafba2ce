#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/RootFolder.h"
#include "Vexa/Platform/MemorySource.h"

namespace vexa {

/// Memory from /proc/meminfo, the zswap pool, zram devices' mm_stat and the pressure-stall
/// information of /proc/pressure/memory, all under a root folder.
class LinuxMemorySource final : public MemorySource {
public:
    static constexpr std::int32_t pressureNormal = 1;
    static constexpr std::int32_t pressureWarning = 2;
    static constexpr std::int32_t pressureCritical = 4;

    /// Memory is critical below this share of MemTotal available, a warning below the second.
    static constexpr double criticalAvailableFraction = 0.05;
    static constexpr double warningAvailableFraction = 0.15;
    /// Pressure stall percentages (avg10) at which memory is critical ("full") or a warning ("some").
    static constexpr double criticalFullStallPercent = 10.0;
    static constexpr double warningSomeStallPercent = 20.0;

    /// zram devices come and go rarely; they are looked up again after this many seconds.
    static constexpr double zramRescanSeconds = 60.0;

    /// `pageSize` 0 means the system's page size.
    explicit LinuxMemorySource(const RootFolder& root = {}, const Clock& clock = Clock::system(),
                               std::uint64_t pageSize = 0);

    MemoryReading read() override;

private:
    struct Meminfo;
    void rescanZram();

    const Clock& clock_;
    std::uint64_t pageSize_;
    KeptKernelFile meminfo_;
    KeptKernelFile pressure_;
    std::string zramFolder_;
    // Each zram device's mm_stat, kept open between samples where the folder is sysfs.
    std::vector<KeptKernelFile> zramStats_;
    bool zramKept_ = false;
    std::optional<double> zramScannedAt_;
    KernelFileBuffer buffer_;
};

}  // namespace vexa
