#pragma once

// Shared by the benchmarks: the raw cost of reading a list of kernel files, and a main that
// prints each measured time next to the baseline it is compared with, and their ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Vexa/Platform/Linux/KernelFile.h"

namespace vexa::bench {

/// Opens, reads and closes each file, into one buffer allocated up front: the least any reader
/// of these files pays to the kernel. Files of the kind the kernel makes in one piece stop at
/// the first short read, as the samplers' reader does; record files are read to the end.
inline void readRaw(const std::vector<std::string>& paths, std::vector<char>& buffer,
                    KernelFileKind kind = KernelFileKind::records) {
    const auto full = static_cast<ssize_t>(buffer.size());
    for (const std::string& path : paths) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
            benchmark::DoNotOptimize(buffer.data());
            if (kind == KernelFileKind::generatedWhole && n < full) break;
        }
        ::close(fd);
    }
}

/// Keeps the adjusted real (or CPU) time of every run while the console reporter prints as usual;
/// of repeated runs (--benchmark_repetitions) the least, the one the machine disturbed least.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(bool cpuTime = false) : cpuTime_(cpuTime) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const double time = cpuTime_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            auto [kept, added] = times.emplace(run.benchmark_name(), time);
            if (!added && time < kept->second) kept->second = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;

private:
    bool cpuTime_;
};

struct ComparisonReport {
    const char* heading = "sampler vs raw kernel reads";
    const char* baseline = "raw reads";
    /// Printed after each ratio; none for benchmarks that are only tracked.
    const char* target = "(target <= 1.5x)";
    /// Compares the CPU time of the benchmark's thread instead of the wall-clock time: steadier on
    /// a loaded machine for work that runs on that thread alone.
    bool cpuTime = false;
};

/// Runs the registered benchmarks and prints, for each (measured, baseline) pair of benchmark
/// names, both times and the measured cost as a multiple of the baseline.
inline int runComparisons(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                          const ComparisonReport& report = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter(report.cpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-40s %12s %12s %8s%s\n", report.heading, "measured", report.baseline, "ratio",
                report.cpuTime ? "   (CPU time)" : "");
    for (const auto& [measured, baseline] : pairs) {
        auto m = reporter.times.find(measured), b = reporter.times.find(baseline);
        if (m == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        std::printf("%-40s %9.2f us %9.2f us %7.2fx  %s\n", measured.c_str(), m->second / 1000.0, b->second / 1000.0,
                    m->second / b->second, report.target ? report.target : "");
    }
    return 0;
}

}  // namespace vexa::bench
