#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

/// A block-storage driver's cumulative byte counters.
struct DiskByteCounters {
    std::uint64_t read = 0;
    std::uint64_t written = 0;
};

/// A mounted volume as the system lists it.
struct VolumeReading {
    /// The volume's label, else the last component of its mount path: any bytes, not yet fit
    /// for display.
    std::string name;
    std::string mountPath;
    std::int64_t total = 0;                       ///< bytes
    std::int64_t availableForImportantUsage = 0;  ///< bytes
};

/// Where the disk sampler's numbers come from.
class DiskSource {
public:
    virtual ~DiskSource() = default;

    /// Keys of the block-storage drivers, one per physical disk, so that nothing counts twice.
    virtual std::vector<std::string> discoverDrivers() = 0;
    /// Sets `out` to one entry per key, in the same order: the driver's counters, or none when
    /// they could not be read (the driver went away, or the statistics are unreadable).
    virtual void readCounters(const std::vector<std::string>& keys,
                              std::vector<std::optional<DiskByteCounters>>& out) = 0;
    /// The volumes worth showing, with their capacities; one whose capacity cannot be read is
    /// left out.
    virtual std::vector<VolumeReading> readVolumes() = 0;
};

}  // namespace vexa
