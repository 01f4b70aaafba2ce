// The disk sampler on this machine against the raw cost of the kernel reads it makes. Steady
// state: each disk's /sys/block/<disk>/stat alone (drivers and volumes are cached for a minute).
// After a volume invalidation: those, /proc/self/mountinfo, the by-label folder and one statvfs
// per listed volume.

#include <dirent.h>
#include <sys/statvfs.h>

#include <memory>

#include "Benchmarks/Comparison.h"
#include "Vexa/MetricsEngine/Samplers/DiskSampler.h"
#include "Vexa/Platform/Linux/LinuxDiskSource.h"

using namespace vexa;

namespace {

std::vector<std::string> counterFiles() {
    std::vector<std::string> paths;
    for (const auto& disk : LinuxDiskSource().discoverDrivers()) paths.push_back("/sys/block/" + disk + "/stat");
    return paths;
}

void DiskSampler_sample(benchmark::State& state) {
    DiskSampler sampler(std::make_unique<LinuxDiskSource>(), Clock::system());
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(DiskSampler_sample);

void DiskRawReads(benchmark::State& state) {
    std::vector<std::string> paths = counterFiles();
    std::vector<char> buffer(65536);
    for (auto _ : state) bench::readRaw(paths, buffer);
}
BENCHMARK(DiskRawReads);

void DiskSampler_sampleAfterInvalidation(benchmark::State& state) {
    DiskSampler sampler(std::make_unique<LinuxDiskSource>(), Clock::system());
    for (auto _ : state) {
        sampler.invalidateVolumes();
        benchmark::DoNotOptimize(sampler.sample());
    }
}
BENCHMARK(DiskSampler_sampleAfterInvalidation);

void DiskRawReadsWithVolumes(benchmark::State& state) {
    std::vector<std::string> paths = counterFiles();
    paths.push_back("/proc/self/mountinfo");
    std::vector<std::string> mountPaths;
    for (const auto& v : LinuxDiskSource().readVolumes()) mountPaths.push_back(v.mountPath);
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        bench::readRaw(paths, buffer);
        if (DIR* dir = opendir("/dev/disk/by-label")) {
            while (dirent* entry = readdir(dir)) benchmark::DoNotOptimize(entry);
            closedir(dir);
        }
        for (const auto& path : mountPaths) {
            struct statvfs info {};
            benchmark::DoNotOptimize(statvfs(path.c_str(), &info));
        }
    }
}
BENCHMARK(DiskRawReadsWithVolumes);

}  // namespace

int main(int argc, char** argv) {
    return bench::runComparisons(
        argc, argv,
        {{"DiskSampler_sample", "DiskRawReads"}, {"DiskSampler_sampleAfterInvalidation", "DiskRawReadsWithVolumes"}});
}
