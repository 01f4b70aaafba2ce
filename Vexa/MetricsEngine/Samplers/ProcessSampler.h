#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/MetricsEngine/MetricSampler.h"
#include "Vexa/MetricsEngine/Samplers/ProcessDeltas.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/ProcessTable.h"

namespace vexa {

/// The five busiest and the five largest processes. A full reading is taken at most every
/// 3 seconds of uptime; calls in between return the last snapshot unchanged.
class ProcessSampler final : public ProcessSampling {
public:
    static constexpr double readingInterval = 3.0;
    static constexpr int listLength = 5;
    /// Room for this many readings is kept whatever the list's length.
    static constexpr std::size_t shrinkSlack = 1024;

    /// Reads the table's time base once, here.
    ProcessSampler(std::unique_ptr<ProcessTable> table, const Clock& clock);

    /// Always a snapshot: with empty lists when the process listing fails.
    ProcessSnapshot sample() override;

    /// The last component of a path: trailing slashes are ignored, and "/" stays "/".
    static std::string_view lastPathComponent(std::string_view path);

private:
    struct Cached {
        double time = 0;
        ProcessSnapshot value;
    };

    /// The short name used whole (it may contain "/"), else the last path component of the
    /// executable's path, else the pid in decimal.
    std::string displayName(std::int32_t pid);

    std::unique_ptr<ProcessTable> table_;
    const Clock& clock_;
    ProcessDeltas deltas_;
    ProcessTimebase timebase_;
    std::optional<Cached> lastSnapshot_;
    // Kept empty between readings; its room is reused by the next one.
    std::vector<ProcessReading> readings_;
};

}  // namespace vexa
