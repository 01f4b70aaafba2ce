/*
 * Turns cumulative per-processor tick counters into load shares. The constructor settles once
 * which cluster each processor belongs to; each sample() then reads the counters, subtracts the
 * reading before it, averages the shares over the processors and adds clusters and load averages.
 * The first good reading only sets the base, so a snapshot needs at least two calls. The two tick
 * buffers trade places on each accepted reading, so calls on one sampler must not overlap.
 */
#include "Vexa/MetricsEngine/Samplers/CPUSampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace vexa {

namespace {

// The reading is one flat array with four counters per processor, in the order user, system, idle,
// nice; processor i starts at word 4 × i.
constexpr std::size_t wordsPerProcessor = 4;

std::optional<std::int64_t> integerValue(const RegistryValue& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
    if (const auto* real = std::get_if<double>(&value)) {
        // Truncated toward zero like a number's integer value; nothing outside the range converts.
        if (!std::isfinite(*real) || *real <= -9.2e18 || *real >= 9.2e18) return std::nullopt;
        // The bounds sit just inside the 64-bit limits of about 9.223e18, because casting a double
        // that the target type cannot hold is undefined. 3.9 gives 3 and −3.9 gives −3.
        return static_cast<std::int64_t>(*real);
    }
    return std::nullopt;
}

// Strict check that walks the bytes one code point at a time, rebuilding each value so that
// overlong forms and surrogates are refused as well as broken sequences. Empty input counts as
// valid.
bool isValidUTF8(const std::vector<std::uint8_t>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint8_t lead = bytes[i];
        std::size_t length;
        std::uint32_t codePoint;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit before its continuation bytes are read, or the loop below
        // would run past the end.
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        }
        // Indexed by sequence length, so the first two entries are only padding. The bytes C0 80
        // decode to 0, below the 0x80 that a two-byte form must reach, and are refused as
        // overlong.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Text passes through unchecked; raw bytes count as text only when they are valid UTF-8. A
// trailing zero byte stays in the result, which does not matter to clustersFromRegistry() as it
// tests only the first letter.
std::optional<std::string> textValue(const RegistryValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) {
        if (!isValidUTF8(*bytes)) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    return std::nullopt;
}

// An unreadable registry and one without usable entries both give an empty map, which is what
// sends discoverTopology() to its fallback. A processor whose type starts with neither E nor P is
// left out, and if an id occurs twice the later usable entry wins.
std::map<std::int64_t, CPUCluster> clustersFromRegistry(CPUTopologySource& registry) {
    std::map<std::int64_t, CPUCluster> clusters;
    auto entries = registry.processorEntries();
    if (!entries) return clusters;
    for (const auto& properties : *entries) {
        if (!properties) continue;
        auto idValue = properties->find("logical-cpu-id");
        auto typeValue = properties->find("cluster-type");
        if (idValue == properties->end() || typeValue == properties->end()) continue;
        auto id = integerValue(idValue->second);
        auto type = textValue(typeValue->second);
        if (!id || !type) continue;
        if (type->starts_with('E')) {
            clusters[*id] = CPUCluster::efficiency;
        } else if (type->starts_with('P')) {
            clusters[*id] = CPUCluster::performance;
        }
    }
    return clusters;
}

}  // namespace

// The topology source and system access are borrowed only for this call and are destroyed with the
// parameter, so the topology has to be complete here.
CPUSampler::CPUSampler(CPUSamplerSources sources, const Clock& clock)
    : ticks_(std::move(sources.ticks)),
      loadAverages_(std::move(sources.loadAverages)),
      clock_(clock),
      topology_(discoverTopology(sources.topology.get(), sources.system.get())) {}

CPUTopology CPUSampler::discoverTopology(CPUTopologySource* registry, const SystemAccess* system) {
    CPUTopology topology;
    if (registry != nullptr) topology.clusters = clustersFromRegistry(*registry);
    // A single usable entry is enough to settle on the registry. The two methods are never mixed,
    // so processors the registry did not classify stay unknown.
    if (!topology.clusters.empty()) {
        topology.method = CPUTopology::registryMethod;
        return topology;
    }

    topology.method = CPUTopology::unknownMethod;
    if (system == nullptr) return topology;
    auto performanceCount = system->value<std::int32_t>("hw.perflevel0.logicalcpu", 0);
    if (!performanceCount) return topology;
    auto efficiencyCount = system->value<std::int32_t>("hw.perflevel1.logicalcpu", 0);
    if (!efficiencyCount || *performanceCount <= 0 || *efficiencyCount <= 0) return topology;

    // Widened before adding so that two large 32-bit counts cannot overflow. With 4 efficiency and
    // 8 performance processors, ids 0 to 3 become efficiency and 4 to 11 performance.
    std::int64_t total = std::int64_t{*performanceCount} + *efficiencyCount;
    for (std::int64_t i = 0; i < total; ++i) {
        topology.clusters[i] = i < *efficiencyCount ? CPUCluster::efficiency : CPUCluster::performance;
    }
    topology.method = CPUTopology::perflevelMethod;
    return topology;
}

std::optional<CPUSnapshot> CPUSampler::sample() {
    if (!ticks_ || !ticks_->read(reading_)) return std::nullopt;
    const std::size_t count = reading_.processorCount;
    // Both shape checks run before the buffers are swapped, so a malformed reading leaves the
    // earlier base in place. Processor numbers are optional: either none at all or exactly one per
    // processor.
    if (reading_.words.size() < wordsPerProcessor * count) return std::nullopt;
    if (!reading_.processorNumbers.empty() && reading_.processorNumbers.size() != count) return std::nullopt;

    current_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t* w = reading_.words.data() + wordsPerProcessor * i;
        current_[i] = CPUTicks{w[0], w[1], w[2], w[3]};
    }

    // The new counters become the base of the next sample before any check below can give up,
    // so a sample that yields nothing still shortens the wait for the next reading.
    bool hadPrevious = hasPrevious_;
    // Has to be compared before previousNumbers_ is overwritten below. An equal count is not
    // enough, since a different set of processors would pair counters that do not belong together.
    bool sameProcessors = previousNumbers_ == reading_.processorNumbers;
    // After the swap previous_ holds the new counters and current_ the old ones; the two
    // references below give them names that fit. Swapping instead of copying keeps both
    // allocations in use.
    std::swap(previous_, current_);
    previousNumbers_ = reading_.processorNumbers;
    hasPrevious_ = true;
    const std::vector<CPUTicks>& now = previous_;
    const std::vector<CPUTicks>& before = current_;
    if (!hadPrevious || before.size() != count || count == 0 || !sameProcessors) return std::nullopt;

    CPUSnapshot snapshot;
    snapshot.perCoreUsage.reserve(count);
    double userSum = 0;
    double systemSum = 0;
    double idleSum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned 32-bit differences wrap, so a counter that passed 2^32 − 1 still gives its delta.
        std::uint32_t user = now[i].user - before[i].user;
        std::uint32_t system = now[i].system - before[i].system;
        std::uint32_t idle = now[i].idle - before[i].idle;
        std::uint32_t nice = now[i].nice - before[i].nice;
        // The sum is taken in 64 bits because four 32-bit differences can exceed 32 bits together.
        std::uint64_t total = std::uint64_t{user} + nice + system + idle;
        double userShare = 0;
        double systemShare = 0;
        // With no tick between the readings there is nothing to divide by, and the processor
        // counts as fully idle.
        double idleShare = 1;
        double busyShare = 0;
        if (total != 0) {
            double divisor = static_cast<double>(total);
            // Nice time counts as user time. Differences of user 30, nice 10, system 20 and idle
            // 40 give a total of 100, so user is 0.4, system 0.2, idle 0.4 and busy 0.6.
            userShare = static_cast<double>(std::uint64_t{user} + nice) / divisor;
            systemShare = static_cast<double>(system) / divisor;
            idleShare = static_cast<double>(idle) / divisor;
            // One division, so a fully busy processor reads exactly 1 and never 1 plus a rounding.
            busyShare = static_cast<double>(std::uint64_t{user} + nice + system) / divisor;
        }
        // Summing shares rather than ticks gives each processor the same weight in the averages,
        // however many ticks it recorded.
        userSum += userShare;
        systemSum += systemShare;
        idleSum += idleShare;
        snapshot.perCoreUsage.push_back(busyShare);
    }

    std::array<double, 3> loads{};
    // All three averages are required. Failing here drops this snapshot, but the counters have
    // already become the next base.
    if (!loadAverages_ || loadAverages_->read(loads) != 3) return std::nullopt;

    const double processors = static_cast<double>(count);
    snapshot.user = userSum / processors;
    snapshot.system = systemSum / processors;
    snapshot.idle = idleSum / processors;
    // The two rounded averages of a fully busy machine can add up to a hair above 1.
    snapshot.totalUsage = std::min(1.0, snapshot.user + snapshot.system);
    snapshot.clusters.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Without explicit numbers the position in the reading serves as the processor's id, which
        // is what the topology map is keyed by.
        std::int64_t number =
            reading_.processorNumbers.empty() ? static_cast<std::int64_t>(i) : reading_.processorNumbers[i];
        auto cluster = topology_.clusters.find(number);
        snapshot.clusters.push_back(cluster == topology_.clusters.end() ? CPUCluster::unknown : cluster->second);
    }
    snapshot.clusterMappingMethod = topology_.method;
    snapshot.loadAverage.assign(loads.begin(), loads.end());
    snapshot.timestamp = clock_.now();
    return snapshot;
}

}  // namespace vexa
