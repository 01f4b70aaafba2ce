#pragma once

// Shared by the sampler benchmarks: the raw cost of reading a list of kernel files, and a main
// that prints each sampler's time next to that raw cost with their ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexa::bench {

/// Opens, reads to the end and closes each file, into one buffer allocated up front: the least
/// any reader of these files pays to the kernel.
inline void readRaw(const std::vector<std::string>& paths, std::vector<char>& buffer) {
    for (const std::string& path : paths) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer.data());
        ::close(fd);
    }
}

/// Keeps the adjusted real time of every run while the console reporter prints as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

/// Runs the registered benchmarks and prints, for each (sampler, raw reads) pair of benchmark
/// names, both times and the sampler's cost as a multiple of the raw reads.
inline int runComparisons(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-34s %12s %12s %8s\n", "sampler vs raw kernel reads", "sampler", "raw reads", "ratio");
    for (const auto& [sampler, raw] : pairs) {
        auto s = reporter.times.find(sampler), r = reporter.times.find(raw);
        if (s == reporter.times.end() || r == reporter.times.end() || r->second <= 0) continue;
        std::printf("%-34s %9.2f us %9.2f us %7.2fx  (target <= 1.5x)\n", sampler.c_str(), s->second / 1000.0,
                    r->second / 1000.0, s->second / r->second);
    }
    return 0;
}

}  // namespace vexa::bench
