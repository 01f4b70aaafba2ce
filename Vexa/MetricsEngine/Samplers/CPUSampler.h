#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/Platform/CPUSources.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/SystemAccess.h"

namespace vexa {

/// One logical processor's cumulative tick counters as the kernel reports them.
struct CPUTicks {
    std::uint32_t user = 0;
    std::uint32_t system = 0;
    std::uint32_t idle = 0;
    std::uint32_t nice = 0;
    bool operator==(const CPUTicks&) const = default;
};

/// Which core cluster each logical processor belongs to, and how that was found out.
struct CPUTopology {
    std::map<std::int64_t, CPUCluster> clusters;
    std::string method;

    static constexpr const char* registryMethod = "IODeviceTree logical-cpu-id/cluster-type";
    static constexpr const char* perflevelMethod = "perflevel fallback: E IDs first (assumed)";
    static constexpr const char* unknownMethod = "unknown";
};

/// What a CPU sampler reads. The topology source and the system access are used once, when the
/// sampler is made.
struct CPUSamplerSources {
    std::unique_ptr<ProcessorLoadSource> ticks;
    std::unique_ptr<LoadAverageSource> loadAverages;
    std::unique_ptr<CPUTopologySource> topology;
    std::unique_ptr<const SystemAccess> system;
};

/// Processor load between two samples, per processor and averaged, with each processor's core
/// cluster and the system load averages.
class CPUSampler final : public MetricSampler<CPUSnapshot> {
public:
    /// `clock` stamps the snapshots and must outlive the sampler.
    CPUSampler(CPUSamplerSources sources, const Clock& clock);

    MetricID metricID() const override { return MetricID::cpu; }

    /// None on the first call, after the set of processors changed, and when a read fails; any
    /// sample that read the counters still becomes the base of the next one.
    std::optional<CPUSnapshot> sample() override;

    const CPUTopology& topology() const { return topology_; }

    /// Registry entries first; without usable ones, the per-level processor counts with the
    /// efficiency processors taken to be numbered first; else every processor is unknown.
    static CPUTopology discoverTopology(CPUTopologySource* registry, const SystemAccess* system);

private:
    std::unique_ptr<ProcessorLoadSource> ticks_;
    std::unique_ptr<LoadAverageSource> loadAverages_;
    const Clock& clock_;
    CPUTopology topology_;

    // Buffers kept between samples so that a sample allocates only its snapshot.
    ProcessorLoadInfo reading_;
    bool hasPrevious_ = false;
    std::vector<CPUTicks> previous_;
    std::vector<std::int32_t> previousNumbers_;
    std::vector<CPUTicks> current_;
};

}  // namespace vexa
