// The memory sampler on this machine against the raw cost of the kernel files it reads.

#include <dirent.h>

#include <cstring>
#include <memory>

#include "Benchmarks/Comparison.h"
#include "Vexa/MetricsEngine/Samplers/MemorySampler.h"
#include "Vexa/Platform/Linux/LinuxMemorySource.h"

using namespace vexa;

namespace {

// Without /sys/block the list is just the two /proc files; a path that cannot be opened is skipped
// by readRaw.
std::vector<std::string> memoryFiles() {
    std::vector<std::string> paths{"/proc/meminfo", "/proc/pressure/memory"};
    if (DIR* dir = opendir("/sys/block")) {
        while (dirent* entry = readdir(dir)) {
            // Compares four characters, so zram0 adds /sys/block/zram0/mm_stat while sda adds
            // nothing.
            if (std::strncmp(entry->d_name, "zram", 4) == 0)
                paths.push_back(std::string("/sys/block/") + entry->d_name + "/mm_stat");
        }
        closedir(dir);
    }
    return paths;
}

void MemorySampler_sample(benchmark::State& state) {
    MemorySampler sampler(std::make_unique<LinuxMemorySource>(), Clock::system());
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(MemorySampler_sample);

void MemoryRawReads(benchmark::State& state) {
    // Listed once before the timed loop, so the scan of /sys/block is not counted in the baseline.
    std::vector<std::string> paths = memoryFiles();
    std::vector<char> buffer(16384);
    for (auto _ : state) bench::readRaw(paths, buffer);
}
BENCHMARK(MemoryRawReads);

}  // namespace

int main(int argc, char** argv) {
    // Both names must match the registered functions exactly; a pair with an unknown name is left
    // out of the table without an error.
    return bench::runComparisons(argc, argv, {{"MemorySampler_sample", "MemoryRawReads"}});
}
