/*
 * Each sample refreshes the cached primary name if needed, reads the interfaces, lets
 * `NetworkCalculation` choose one and compute its rates, then adds that interface's increase to
 * the session totals. The current list and time are stored last, as the baseline for the next
 * sample.
 */
#include "Vexa/MetricsEngine/Samplers/NetworkSampler.h"

#include "Vexa/MetricsEngine/Samplers/DisplayText.h"
#include "Vexa/MetricsEngine/Samplers/NetworkCalculation.h"

namespace vexa {

NetworkSampler::NetworkSampler(std::unique_ptr<NetworkSource> source, const Clock& clock)
    : source_(std::move(source)), clock_(clock), invalidation_(std::make_shared<InterfaceInvalidation>()) {
    // The callback holds the flag weakly and does not capture the sampler, so a call after the
    // sampler is gone does nothing.
    source_->watchChanges([weak = std::weak_ptr<InterfaceInvalidation>(invalidation_)] {
        if (auto invalidation = weak.lock()) invalidation->markDirty();
    });
}

std::optional<NetworkSnapshot> NetworkSampler::sample() {
    const double now = clock_.uptime();

    source_->pollChanges();
    // Checked after the poll, so a mark set during it already counts for this sample. Clearing the
    // time makes `isStale` true at once.
    if (invalidation_->takeDirty()) primary_.refreshedAt.reset();
    if (primary_.isStale(now)) {
        primary_.name = source_->primaryInterface();
        primary_.refreshedAt = now;
    }

    if (!source_->readInterfaces(primary_.name, readings_)) return std::nullopt;
    std::vector<InterfaceCounters>& current = scratch_;
    current.clear();
    for (const InterfaceReading& reading : readings_) {
        if (reading.isLoopback) continue;
        current.push_back({DisplayText::sanitize(reading.name), reading.bytesIn, reading.bytesOut, reading.isUp});
    }
    if (current.empty()) return std::nullopt;

    // Names are compared as they are shown, so the primary name is tidied the same way.
    std::optional<std::string> primaryName;
    if (primary_.name) primaryName = DisplayText::sanitize(*primary_.name);
    // The first sample has no earlier time; 0 makes the calculation leave the rates out.
    const double elapsed = previousTime_ ? now - *previousTime_ : 0;
    NetworkSnapshot snapshot = NetworkCalculation::snapshot(current, previous_, primaryName, elapsed, clock_.now());

    // Totals follow whichever interface is chosen now, so after a switch the new one adds only its
    // increase since the last sample, not its whole counter.
    if (snapshot.primaryInterface && previous_) {
        const InterfaceCounters* latest = NetworkCalculation::find(current, *snapshot.primaryInterface);
        const InterfaceCounters* before = NetworkCalculation::find(*previous_, *snapshot.primaryInterface);
        if (latest && before) {
            // Unsigned additions wrap at 2^64 rather than fail.
            sessionIn_ += NetworkCalculation::increase(latest->bytesIn, before->bytesIn);
            sessionOut_ += NetworkCalculation::increase(latest->bytesOut, before->bytesOut);
        }
    }
    snapshot.sessionBytesIn = sessionIn_;
    snapshot.sessionBytesOut = sessionOut_;
    // The old list becomes next sample's scratch space.
    if (!previous_) previous_.emplace();
    // `current` is another name for `scratch_`, so it must not be read as the new list after this
    // swap.
    std::swap(*previous_, scratch_);
    previousTime_ = now;
    return snapshot;
}

}  // namespace vexa
