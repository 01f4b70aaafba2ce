// One full reading of the process list on this machine, against a loop that lists /proc the same
// way and reads only /proc/<pid>/stat of every process: the least any reader of the processes'
// CPU times pays to the kernel when it opens the file each time. The reading keeps the files of
// the processes it has met open, as far as the open-file limit allows; it is measured with this
// machine's limit, with the usual desktop limit of 1,024, and with nothing kept (what a process
// costs the first time it is read). The files the reading used before (stat, status and comm through
// the process's folder) are read raw beside them, for comparison (printed with the times only).
//
// Each is measured on the machine as it is and with 2,000 more processes (sleeping children that
// the benchmark starts first and ends after), since the cost grows with their number.

#include <charconv>
#include <memory>

#include "Benchmarks/Comparison.h"
#include "Tests/Support/SleepingChildren.h"
#include "Vexa/MetricsEngine/Samplers/ProcessSampler.h"
#include "Vexa/Platform/Linux/FolderListing.h"
#include "Vexa/Platform/Linux/LinuxProcessTable.h"

using namespace vexa;

namespace {

/// Wall time from the system; an uptime that moves 3 s at every read, so that every call of the
/// sampler is a full reading.
class SteppedClock final : public Clock {
public:
    Date now() const override { return Clock::system().now(); }
    double uptime() const override { return uptime_ += ProcessSampler::readingInterval; }

private:
    mutable double uptime_ = 0;
};

std::vector<std::int32_t> listPids() {
    std::vector<std::int32_t> pids;
    FolderListing listing("/proc");
    while (auto name = listing.next()) {
        std::int32_t pid = 0;
        auto result = std::from_chars(name->data(), name->data() + name->size(), pid);
        if (result.ec == std::errc() && result.ptr == name->data() + name->size() && pid > 0) pids.push_back(pid);
    }
    return pids;
}

void readWith(benchmark::State& state, LinuxProcessTable::DescriptorBudget budget) {
    testing::SleepingChildren children(static_cast<int>(state.range(0)));
    SteppedClock clock;
    ProcessSampler sampler(std::make_unique<LinuxProcessTable>(RootFolder(), budget), clock);
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample());
}

// With the descriptors this machine's open-file limit allows.
void ProcessSampler_reading(benchmark::State& state) { readWith(state, LinuxProcessTable::defaultBudget()); }
BENCHMARK(ProcessSampler_reading)->Arg(0)->Arg(2000);

// Under the usual desktop limit of 1,024 open files: 768 descriptors kept, processes beyond
// them read afresh at every reading.
void ProcessSampler_readingAt1024Files(benchmark::State& state) { readWith(state, LinuxProcessTable::budgetFor(1024)); }
BENCHMARK(ProcessSampler_readingAt1024Files)->Arg(0)->Arg(2000);

// Nothing kept: what the first reading of every process costs.
void ProcessSampler_readingAfresh(benchmark::State& state) { readWith(state, {0, 0}); }
BENCHMARK(ProcessSampler_readingAfresh)->Arg(0)->Arg(2000);

void ProcessStatOnlyLoop(benchmark::State& state) {
    testing::SleepingChildren children(static_cast<int>(state.range(0)));
    std::vector<char> buffer(4096);
    std::string path;
    for (auto _ : state) {
        for (std::int32_t pid : listPids()) {
            path = "/proc/" + std::to_string(pid) + "/stat";
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
            ::close(fd);
        }
    }
}
BENCHMARK(ProcessStatOnlyLoop)->Arg(0)->Arg(2000);

/// The files the reading used before: stat, status and comm, through the process's folder.
void ProcessFormerFilesLoop(benchmark::State& state) {
    testing::SleepingChildren children(static_cast<int>(state.range(0)));
    std::vector<char> buffer(4096);
    std::string path;
    for (auto _ : state) {
        for (std::int32_t pid : listPids()) {
            path = "/proc/" + std::to_string(pid);
            int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0) continue;
            for (const char* name : {"stat", "status", "comm"}) {
                int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
                ::close(fd);
            }
            ::close(folder);
        }
    }
}
BENCHMARK(ProcessFormerFilesLoop)->Arg(0)->Arg(2000);

}  // namespace

int main(int argc, char** argv) {
    bench::ComparisonReport report;
    report.heading = "process reading vs stat-only loop";
    report.baseline = "stat only";
    report.cpuTime = true;
    return bench::runComparisons(argc, argv,
                                 {{"ProcessSampler_reading/0", "ProcessStatOnlyLoop/0"},
                                  {"ProcessSampler_reading/2000", "ProcessStatOnlyLoop/2000"},
                                  {"ProcessSampler_readingAt1024Files/0", "ProcessStatOnlyLoop/0"},
                                  {"ProcessSampler_readingAt1024Files/2000", "ProcessStatOnlyLoop/2000"},
                                  {"ProcessSampler_readingAfresh/0", "ProcessStatOnlyLoop/0"},
                                  {"ProcessSampler_readingAfresh/2000", "ProcessStatOnlyLoop/2000"}},
                                 report);
}
