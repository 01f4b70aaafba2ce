#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

/// What the kernel accounts for one process. Times are in the table's time units (see
/// `ProcessTimebase`).
struct ProcessUsage {
    /// When the process started; with the pid it tells a reused pid from the old process.
    std::uint64_t startTime = 0;
    std::uint64_t userTime = 0;
    std::uint64_t systemTime = 0;
    /// Physical footprint in bytes.
    std::uint64_t footprint = 0;
};

/// Converts the table's time units to nanoseconds: units × numerator ÷ denominator.
struct ProcessTimebase {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
};

/// The machine's process table.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    virtual ProcessTimebase timebase() = 0;
    /// Every process identifier, in the system's order; none when the listing fails.
    virtual std::optional<std::vector<std::int32_t>> listAllPids() = 0;
    /// None when the process is gone or its usage cannot be read.
    virtual std::optional<ProcessUsage> usage(std::int32_t pid) = 0;
    /// The kernel's short name of the process, raw bytes; empty when it cannot be read.
    virtual std::string shortName(std::int32_t pid) = 0;
    /// The path of the process's executable, raw bytes; empty when it cannot be read.
    virtual std::string path(std::int32_t pid) = 0;
    /// Told when the reader let go of memory it had grown for a much longer process list, so that
    /// freed memory held by the allocator can go back to the system.
    virtual void released() {}
};

}  // namespace vexa
