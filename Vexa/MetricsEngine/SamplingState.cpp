/*
 * Holds one optional sampler per domain and runs them in two steps: `sample` first creates those
 * that are wanted and missing, then reads the wanted ones into a frame. `sample` itself never
 * drops a sampler; a caller whose set of domains shrinks uses `retainOnly` for that. Samplers that
 * stay keep what they remember from one call to the next, which rates between two readings depend
 * on.
 */
#include "Vexa/MetricsEngine/SamplingState.h"

#include <utility>

namespace vexa {

namespace {

template <typename Sampler, typename Make, typename... Args>
void makeIfMissing(std::unique_ptr<Sampler>& sampler, bool wanted, const Make& make, Args&... args) {
    // An existing sampler is kept, since a new one would have lost its earlier counters. An empty
    // factory function leaves the pointer null, and `read` then skips the domain.
    if (wanted && !sampler && make) sampler = make(args...);
}

template <typename Sampler, typename Field>
void read(const std::unique_ptr<Sampler>& sampler, bool wanted, Field& field) {
    // A sampler that still exists from an earlier call but is not wanted now is left unread, and
    // its field stays absent.
    if (wanted && sampler) field = sampler->sample();
}

template <typename Sampler>
void dropUnless(std::unique_ptr<Sampler>& sampler, bool kept) {
    // Destroys the sampler with its history: a network sampler made again later has no rates in
    // its first sample.
    if (!kept) sampler.reset();
}

}  // namespace

SamplingState::SamplingState(SamplerFactory factory, std::shared_ptr<const Clock> clock)
    : factory_(std::move(factory)), clock_(std::move(clock)) {}

MetricsFrame SamplingState::sample(const MetricIDSet& domains, SerialQueue& queue) {
    auto wants = [&](MetricID id) { return domains.contains(id); };
    makeIfMissing(cpu_, wants(MetricID::cpu), factory_.cpu);
    makeIfMissing(memory_, wants(MetricID::memory), factory_.memory);
    // The queue goes to the network factory alone, by reference, so it is not copied on the way.
    makeIfMissing(network_, wants(MetricID::network), factory_.network, queue);
    makeIfMissing(disk_, wants(MetricID::disk), factory_.disk);
    makeIfMissing(battery_, wants(MetricID::battery), factory_.battery);
    makeIfMissing(gpu_, wants(MetricID::gpu), factory_.gpu);
    makeIfMissing(processes_, wants(MetricID::processes), factory_.processes);

    MetricsFrame frame;
    read(cpu_, wants(MetricID::cpu), frame.cpu);
    read(memory_, wants(MetricID::memory), frame.memory);
    read(network_, wants(MetricID::network), frame.network);
    read(disk_, wants(MetricID::disk), frame.disk);
    read(battery_, wants(MetricID::battery), frame.battery);
    read(gpu_, wants(MetricID::gpu), frame.gpu);
    read(processes_, wants(MetricID::processes), frame.processes);
    // The frame is complete only now; no snapshot in it may be later than the frame.
    frame.timestamp = clock_->now();
    return frame;
}

// Only removes: a domain in `domains` that has no sampler yet gets one at the next `sample`, not
// here.
void SamplingState::retainOnly(const MetricIDSet& domains) {
    auto keeps = [&](MetricID id) { return domains.contains(id); };
    dropUnless(cpu_, keeps(MetricID::cpu));
    dropUnless(memory_, keeps(MetricID::memory));
    dropUnless(network_, keeps(MetricID::network));
    dropUnless(disk_, keeps(MetricID::disk));
    dropUnless(battery_, keeps(MetricID::battery));
    dropUnless(gpu_, keeps(MetricID::gpu));
    dropUnless(processes_, keeps(MetricID::processes));
}

void SamplingState::invalidateVolumes() {
    if (disk_) disk_->invalidateVolumes();
}

bool SamplingState::hasSampler(MetricID id) const {
    switch (id) {
        case MetricID::cpu: return cpu_ != nullptr;
        case MetricID::memory: return memory_ != nullptr;
        case MetricID::network: return network_ != nullptr;
        case MetricID::disk: return disk_ != nullptr;
        case MetricID::battery: return battery_ != nullptr;
        case MetricID::gpu: return gpu_ != nullptr;
        case MetricID::processes: return processes_ != nullptr;
        // Domains such as `combined` have no sampler of their own.
        default: return false;
    }
}

}  // namespace vexa
