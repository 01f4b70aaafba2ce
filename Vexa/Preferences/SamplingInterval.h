#pragma once

#include <array>
#include <optional>

namespace vexa {

/// How often the metrics are sampled; the raw value is the period in whole seconds.
enum class SamplingInterval {
    one = 1,
    two = 2,
    five = 5,
};

inline constexpr std::array<SamplingInterval, 3> allSamplingIntervals = {SamplingInterval::one, SamplingInterval::two,
                                                                         SamplingInterval::five};

inline constexpr SamplingInterval defaultSamplingInterval = SamplingInterval::two;

constexpr int toRaw(SamplingInterval interval) { return static_cast<int>(interval); }

/// 1, 2 or 5; any other number is none.
constexpr std::optional<SamplingInterval> samplingIntervalFromRaw(long long raw) {
    for (auto interval : allSamplingIntervals)
        if (toRaw(interval) == raw) return interval;
    return std::nullopt;
}

/// The period in seconds, as the scheduler takes it.
constexpr double seconds(SamplingInterval interval) { return static_cast<double>(toRaw(interval)); }

}  // namespace vexa
