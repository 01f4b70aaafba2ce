#pragma once

#include <memory>

#include "Vexa/MetricsEngine/SamplerFactory.h"
#include "Vexa/MetricsEngine/Samplers/CPUSampler.h"
#include "Vexa/MetricsEngine/Scheduler.h"
#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

// The live wiring of metric sampling: the one place that picks this machine's Linux sources.

/// The samplers of this machine, reading the live kernel and hardware sources.
SamplerFactory defaultSamplerFactory();

/// This machine's kernel counters, load averages and core clusters.
CPUSamplerSources liveCPUSamplerSources();

/// The metrics queue ("vaz.uvarudorerur.vexa.metrics") on its own thread, the system clock and
/// this machine's samplers, handing frames to the given main-thread poster.
SchedulerEnvironment liveSchedulerEnvironment(std::shared_ptr<MainPoster> mainPoster);

}  // namespace vexa
