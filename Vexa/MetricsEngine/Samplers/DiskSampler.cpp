/*
 * Computes disk throughput by matching each driver's byte counters with those of the sample
 * before, by key, and dividing the growth by the uptime elapsed. Driver list and volume list are
 * cached separately, each with its own lifetime. Every successful sample() becomes the base of the
 * next.
 */
#include "Vexa/MetricsEngine/Samplers/DiskSampler.h"

#include <cmath>

#include "Vexa/MetricsEngine/Samplers/DisplayText.h"

namespace vexa {

DiskSampler::DiskSampler(std::unique_ptr<DiskSource> source, const Clock& clock)
    : source_(std::move(source)), clock_(clock) {}

// The time is recorded even when no driver was found, so an empty list is normally kept for the
// full lifetime too.
void DiskSampler::discover(double now) {
    services_ = source_->discoverDrivers();
    discoveredAt_ = now;
}

std::vector<VolumeSnapshot> DiskSampler::readVolumes() {
    std::vector<VolumeSnapshot> volumes;
    for (const VolumeReading& v : source_->readVolumes()) {
        // The name is for display and may be shortened; the path only has its encoding repaired,
        // since cutting it would make it name another place.
        volumes.push_back({DisplayText::sanitize(v.name), DisplayText::repairUTF8(v.mountPath), v.total,
                           v.availableForImportantUsage});
    }
    return volumes;
}

std::optional<DiskSnapshot> DiskSampler::sample() {
    const double now = clock_.uptime();
    if (!discoveredAt_ || now - *discoveredAt_ >= driverLifetimeSeconds) discover(now);

    source_->readCounters(services_, readings_);
    // Still holds the counters from before the last swap.
    current_.clear();
    bool failed = readings_.size() != services_.size();
    for (std::size_t i = 0; i < services_.size() && i < readings_.size(); ++i) {
        if (readings_[i]) {
            current_.emplace_back(services_[i], CounterPair{readings_[i]->read, readings_[i]->written});
        } else {
            failed = true;
        }
    }
    // A driver that went away is dropped, and a new one found, before the next sample.
    if (failed) discover(now);
    // Leaving before the swap keeps the old base and its time, so the next rate covers the whole
    // longer interval.
    if (current_.empty()) return std::nullopt;

    const double elapsed = previousTime_ ? now - *previousTime_ : 0;
    const bool elapsedValid = elapsed > 0 && std::isfinite(elapsed);
    double readRate = 0, writeRate = 0;
    std::uint64_t totalRead = 0, totalWrite = 0;
    for (const auto& [key, counters] : current_) {
        totalRead += counters.first;
        totalWrite += counters.second;
        if (!elapsedValid) continue;
        // A driver without an earlier reading counts in the totals but not in the rates. Growth
        // from 1000 to 5000 bytes over 2 seconds adds 2000 bytes per second.
        for (const auto& [previousKey, before] : previous_) {
            if (previousKey != key) continue;
            // A counter that went backwards (a driver replaced under the same key) adds nothing.
            if (counters.first >= before.first)
                readRate += static_cast<double>(counters.first - before.first) / elapsed;
            if (counters.second >= before.second)
                writeRate += static_cast<double>(counters.second - before.second) / elapsed;
            break;
        }
    }

    if (!cachedVolumesAt_ || now - *cachedVolumesAt_ >= volumeLifetimeSeconds) {
        cachedVolumes_ = readVolumes();
        cachedVolumesAt_ = now;
    }

    // Must be taken before previousTime_ is set; the first sample has no interval and leaves both
    // rates at their defaults.
    const bool first = !previousTime_;
    std::swap(previous_, current_);
    previousTime_ = now;

    DiskSnapshot snapshot;
    snapshot.timestamp = clock_.now();
    if (!first) {
        snapshot.readBytesPerSecond = readRate;
        snapshot.writeBytesPerSecond = writeRate;
    }
    snapshot.totalReadBytes = totalRead;
    snapshot.totalWriteBytes = totalWrite;
    snapshot.volumes = cachedVolumes_;
    return snapshot;
}

}  // namespace vexa
