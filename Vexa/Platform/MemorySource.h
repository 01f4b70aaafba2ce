#pragma once

#include <cstdint>
#include <optional>

namespace vexa {

/// The kernel's virtual-memory page counts, in pages.
struct VMPageCounts {
    std::uint64_t internal = 0;    ///< anonymous (process-private) memory
    std::uint64_t purgeable = 0;   ///< memory the system may drop without writing it anywhere
    std::uint64_t wired = 0;       ///< memory that can be neither paged out nor dropped
    std::uint64_t compressed = 0;  ///< memory occupied by compressed pages
    std::uint64_t external = 0;    ///< file-backed memory
    std::uint64_t free = 0;
};

struct SwapUsage {
    std::uint64_t total = 0;  ///< bytes
    std::uint64_t used = 0;   ///< bytes
};

/// One reading of the memory facilities. Each part is absent when it could not be read.
struct MemoryReading {
    std::optional<VMPageCounts> pages;
    std::optional<std::uint64_t> pageSize;    ///< bytes
    std::optional<std::uint64_t> memorySize;  ///< installed physical memory, bytes
    std::optional<SwapUsage> swap;
    /// The kernel's pressure level: 1 normal, 2 warning, 4 critical.
    std::optional<std::int32_t> pressureLevel;
};

/// Where the memory sampler's numbers come from. Everything is read in one call so that a
/// source can take it all from one pass over its files.
class MemorySource {
public:
    virtual ~MemorySource() = default;
    virtual MemoryReading read() = 0;
};

}  // namespace vexa
