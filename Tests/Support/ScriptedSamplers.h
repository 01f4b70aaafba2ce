#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/MetricsEngine/SamplerFactory.h"

namespace vexa::testing {

/// What a test learns about the samplers that a scripted factory entry made.
struct SamplerLog {
    int created = 0;
    int alive = 0;
    int calls = 0;
    int invalidations = 0;
};

/// Answers each sample() from a script given the 1-based number of the call on this instance,
/// so a new instance starts again at call 1 as a real sampler starts without counters.
template <typename Base>
class ScriptedSampler : public Base {
public:
    using Snapshot = typename Base::Snapshot;
    using Script = std::function<std::optional<Snapshot>(int call)>;

    ScriptedSampler(MetricID id, std::shared_ptr<SamplerLog> log, Script script)
        : id_(id), log_(std::move(log)), script_(std::move(script)) {
        ++log_->created;
        ++log_->alive;
    }
    ~ScriptedSampler() override { --log_->alive; }

    MetricID metricID() const override { return id_; }
    std::optional<Snapshot> sample() override {
        ++log_->calls;
        return script_(++calls_);
    }

protected:
    MetricID id_;
    std::shared_ptr<SamplerLog> log_;
    Script script_;
    int calls_ = 0;
};

class ScriptedDiskSampler final : public ScriptedSampler<DiskSampling> {
public:
    using ScriptedSampler<DiskSampling>::ScriptedSampler;
    void invalidateVolumes() override { ++log_->invalidations; }
};

/// A factory entry that makes scripted samplers of one domain and logs them.
template <typename Sampler, typename Base = Sampler>
std::function<std::unique_ptr<Base>()> scriptedEntry(MetricID id, std::shared_ptr<SamplerLog> log,
                                                     typename Sampler::Script script) {
    return [id, log, script] { return std::make_unique<Sampler>(id, log, script); };
}

}  // namespace vexa::testing
