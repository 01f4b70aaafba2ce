/*
 * Multiplies page counts by the page size to get bytes.
 */
#include "Vexa/MetricsEngine/Samplers/MemoryCalculation.h"

namespace vexa {

MemoryCalculation::Composition MemoryCalculation::compose(const MemoryPages& pages, std::uint64_t pageSize) {
    Composition c;
    // Tested first because unsigned subtraction would wrap: 100 internal and 30 purgeable pages of
    // 4096 bytes give 286720.
    c.app = pages.purgeable > pages.internal ? 0 : (pages.internal - pages.purgeable) * pageSize;
    c.wired = pages.wired * pageSize;
    c.compressed = pages.compressed * pageSize;
    c.cached = (pages.purgeable + pages.external) * pageSize;
    c.free = pages.free * pageSize;
    c.used = c.app + c.wired + c.compressed;
    return c;
}

}  // namespace vexa
