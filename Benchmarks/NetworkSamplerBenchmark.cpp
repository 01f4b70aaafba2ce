// The network sampler on this machine against the raw cost of the kernel files it reads at each
// sample: /proc/net/dev and the flags of the interfaces it returns (the primary one alone while
// a default route exists). The default routes are read once a minute and are left out of both.

#include <memory>

#include "Benchmarks/Comparison.h"
#include "Vexa/MetricsEngine/Samplers/NetworkSampler.h"
#include "Vexa/Platform/Linux/LinuxNetworkSource.h"

using namespace vexa;

namespace {

std::vector<std::string> networkFiles() {
    LinuxNetworkSource source;
    std::vector<InterfaceReading> interfaces;
    source.readInterfaces(source.primaryInterface(), interfaces);
    std::vector<std::string> paths{"/proc/net/dev"};
    for (const auto& i : interfaces) paths.push_back("/sys/class/net/" + i.name + "/flags");
    return paths;
}

void NetworkSampler_sample(benchmark::State& state) {
    NetworkSampler sampler(std::make_unique<LinuxNetworkSource>(), Clock::system());
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(NetworkSampler_sample);

void NetworkRawReads(benchmark::State& state) {
    std::vector<std::string> paths = networkFiles();
    std::vector<char> buffer(16384);
    for (auto _ : state) bench::readRaw(paths, buffer);
}
BENCHMARK(NetworkRawReads);

}  // namespace

int main(int argc, char** argv) {
    return bench::runComparisons(argc, argv, {{"NetworkSampler_sample", "NetworkRawReads"}});
}
