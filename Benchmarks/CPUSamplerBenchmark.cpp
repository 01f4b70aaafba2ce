// The CPU sampler on this machine against the raw cost of reading /proc/stat once, the file whose
// per-processor ticks it turns into a reading. The sampler also asks for the load averages.

#include "Benchmarks/Comparison.h"
#include "Vexa/App/LiveSampling.h"
#include "Vexa/MetricsEngine/Samplers/CPUSampler.h"

using namespace vexa;

namespace {

void CPUSampler_sample(benchmark::State& state) {
    CPUSampler sampler(liveCPUSamplerSources(), Clock::system());
    sampler.sample();  // the first sample only sets the base
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(CPUSampler_sample);

void ProcStatRawRead(benchmark::State& state) {
    const std::vector<std::string> paths{"/proc/stat"};
    std::vector<char> buffer(65536);
    for (auto _ : state) bench::readRaw(paths, buffer);
}
BENCHMARK(ProcStatRawRead);

}  // namespace

int main(int argc, char** argv) {
    return bench::runComparisons(argc, argv, {{"CPUSampler_sample", "ProcStatRawRead"}});
}
