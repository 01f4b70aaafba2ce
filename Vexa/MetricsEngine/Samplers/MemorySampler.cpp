/*
 * Each sample reads the source once, has `MemoryCalculation::compose` turn the page counts into
 * bytes and copies the result into a snapshot stamped with the clock's time. Swap usage and
 * pressure level are optional: without them the snapshot is still returned, with those fields as
 * constructed.
 */
#include "Vexa/MetricsEngine/Samplers/MemorySampler.h"

#include "Vexa/MetricsEngine/Samplers/MemoryCalculation.h"

namespace vexa {

MemorySampler::MemorySampler(std::unique_ptr<MemorySource> source, const Clock& clock)
    : source_(std::move(source)), clock_(clock) {}

std::optional<MemoryPressure> MemorySampler::pressure(std::int32_t code) {
    switch (code) {
        case 1: return MemoryPressure::normal;
        case 2: return MemoryPressure::warning;
        case 4: return MemoryPressure::critical;
        default: return std::nullopt;
    }
}

std::optional<MemorySnapshot> MemorySampler::sample() {
    MemoryReading reading = source_->read();
    if (!reading.pages || !reading.pageSize || !reading.memorySize) return std::nullopt;

    const VMPageCounts& vm = *reading.pages;
    // The initialisers follow the member order of `MemoryPages`. The members share one type, so a
    // swapped pair would compile and mix up the categories.
    MemoryPages pages{vm.internal, vm.purgeable, vm.wired, vm.compressed, vm.external, vm.free};
    MemoryCalculation::Composition bytes = MemoryCalculation::compose(pages, *reading.pageSize);

    MemorySnapshot snapshot;
    snapshot.timestamp = clock_.now();
    snapshot.total = *reading.memorySize;
    snapshot.used = bytes.used;
    snapshot.app = bytes.app;
    snapshot.wired = bytes.wired;
    snapshot.compressed = bytes.compressed;
    snapshot.cached = bytes.cached;
    snapshot.free = bytes.free;
    if (reading.swap) {
        snapshot.swapUsed = reading.swap->used;
        snapshot.swapTotal = reading.swap->total;
    }
    // An unknown code such as 3 costs only the pressure level.
    if (reading.pressureLevel) snapshot.pressure = pressure(*reading.pressureLevel);
    return snapshot;
}

}  // namespace vexa
