#pragma once

#include <cstdint>

namespace vexa {

/// The page counts the byte composition needs.
struct MemoryPages {
    std::uint64_t internal = 0;
    std::uint64_t purgeable = 0;
    std::uint64_t wired = 0;
    std::uint64_t compressed = 0;
    std::uint64_t external = 0;
    std::uint64_t free = 0;
};

/// Decides what the whole application calls used, app, cached and free memory.
struct MemoryCalculation {
    struct Composition {
        std::uint64_t app = 0;
        std::uint64_t wired = 0;
        std::uint64_t compressed = 0;
        std::uint64_t cached = 0;
        std::uint64_t free = 0;
        std::uint64_t used = 0;
    };

    /// Bytes of each category; app is 0 when purgeable pages outnumber internal ones.
    static Composition compose(const MemoryPages& pages, std::uint64_t pageSize);

    MemoryCalculation() = delete;
};

}  // namespace vexa
