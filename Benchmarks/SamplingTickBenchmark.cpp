// One sampling tick on this machine, every sampled domain plus the processes, against the raw
// cost of the kernel reads that tick makes: the same files, each opened, read into one buffer
// and closed as the samplers' reader does, and the same folders listed, in the same run.
//
// The tick measured is the heaviest ordinary one: the process list is read in full (its
// 3-second cache is stepped past before every tick) while the other samplers' caches are warm,
// as they are on all but one tick a minute. The lookups those caches save (default routes, block
// devices and volumes, accelerators, the battery's registry entry) are in neither side.

#include <dirent.h>

#include <cstring>
#include <memory>

#include "Benchmarks/Comparison.h"
#include "Vexa/App/LiveSampling.h"
#include "Vexa/MetricsEngine/Samplers/ProcessSampler.h"
#include "Vexa/MetricsEngine/SamplingState.h"
#include "Vexa/Platform/Linux/LinuxDiskSource.h"
#include "Vexa/Platform/Linux/LinuxNetworkSource.h"
#include "Vexa/Platform/Linux/LinuxProcessTable.h"

using namespace vexa;

namespace {

const MetricIDSet everyDomain = {MetricID::cpu,     MetricID::memory, MetricID::network,  MetricID::disk,
                                 MetricID::battery, MetricID::gpu,    MetricID::processes};

/// Wall time from the system; an uptime the benchmark moves, so that every tick reads the
/// process list afresh.
class SteppedClock final : public Clock {
public:
    Date now() const override { return Clock::system().now(); }
    double uptime() const override { return uptime_; }
    void advance(double seconds) { uptime_ += seconds; }

private:
    double uptime_ = Clock::system().uptime();
};

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

/// What one tick reads: record files, files the kernel makes in one piece, and folders listed.
struct TickReads {
    std::vector<std::string> files;
    std::vector<std::string> wholeFiles;
    std::vector<std::string> folders;

    /// A sysfs attribute, when the machine has it.
    void addIfPresent(const std::string& path) {
        if (exists(path)) wholeFiles.push_back(path);
    }
};

TickReads tickReads() {
    TickReads reads;
    // cpu: the per-processor ticks and the load averages (getloadavg reads /proc/loadavg).
    reads.files = {"/proc/stat", "/proc/loadavg"};

    // memory
    reads.files.push_back("/proc/meminfo");
    if (exists("/proc/pressure/memory")) reads.files.push_back("/proc/pressure/memory");
    for (const std::string& block : folderEntries("/sys/block"))
        if (block.starts_with("zram")) reads.files.push_back("/sys/block/" + block + "/mm_stat");

    // network: the counters, and the flags of the interfaces returned (the primary one alone
    // while a default route exists).
    {
        LinuxNetworkSource source;
        std::vector<InterfaceReading> interfaces;
        source.readInterfaces(source.primaryInterface(), interfaces);
        reads.files.push_back("/proc/net/dev");
        for (const auto& interface : interfaces) reads.files.push_back("/sys/class/net/" + interface.name + "/flags");
    }

    // disk: the drivers' counters (the drivers and the volumes are kept for a minute).
    for (const std::string& disk : LinuxDiskSource().discoverDrivers())
        reads.files.push_back("/sys/block/" + disk + "/stat");

    // battery: the supply list, each supply's scope and type (and "online" for mains), and the
    // description's attributes of each battery.
    const std::string supplies = "/sys/class/power_supply/";
    reads.folders.push_back(supplies);
    for (const std::string& supply : folderEntries(supplies)) {
        std::string folder = supplies + supply + "/";
        reads.addIfPresent(folder + "scope");
        reads.addIfPresent(folder + "type");
        reads.addIfPresent(folder + "online");
        for (const char* attribute : {"present", "status", "energy_now", "energy_full", "power_now", "charge_now",
                                      "charge_full", "current_now", "capacity", "time_to_empty_now"})
            reads.addIfPresent(folder + attribute);
    }

    // gpu: the cards' runtime state and busy counters (the card list is kept for a minute).
    for (const std::string& card : folderEntries("/sys/class/drm")) {
        if (!card.starts_with("card") || card.find('-') != std::string::npos) continue;
        reads.addIfPresent("/sys/class/drm/" + card + "/device/power/runtime_status");
        reads.addIfPresent("/sys/class/drm/" + card + "/device/gpu_busy_percent");
    }

    // processes: the listing, and each process's stat, status and comm.
    reads.folders.push_back("/proc");
    LinuxProcessTable table;
    for (std::int32_t pid : table.listAllPids().value_or(std::vector<std::int32_t>{}))
        for (const char* file : {"stat", "status", "comm"})
            reads.wholeFiles.push_back("/proc/" + std::to_string(pid) + "/" + file);
    return reads;
}

void SamplingTick(benchmark::State& state) {
    SteppedClock processClock;
    SamplerFactory factory = defaultSamplerFactory();
    factory.processes = [&processClock] {
        return std::make_unique<ProcessSampler>(std::make_unique<LinuxProcessTable>(), processClock);
    };
    SamplingState sampling(std::move(factory), std::shared_ptr<const Clock>(std::shared_ptr<void>(), &Clock::system()));
    ThreadSerialQueue queue("benchmark");
    // The first tick makes the samplers and fills the minute-long caches.
    sampling.sample(everyDomain, queue);
    for (auto _ : state) {
        processClock.advance(ProcessSampler::readingInterval);
        benchmark::DoNotOptimize(sampling.sample(everyDomain, queue));
    }
}
BENCHMARK(SamplingTick);

void TickRawReads(benchmark::State& state) {
    TickReads reads = tickReads();
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        for (const std::string& folder : reads.folders) {
            if (DIR* dir = ::opendir(folder.c_str())) {
                while (const dirent* entry = ::readdir(dir)) benchmark::DoNotOptimize(entry);
                ::closedir(dir);
            }
        }
        bench::readRaw(reads.files, buffer);
        bench::readRaw(reads.wholeFiles, buffer, KernelFileKind::generatedWhole);
    }
    state.counters["files"] = static_cast<double>(reads.files.size() + reads.wholeFiles.size());
}
BENCHMARK(TickRawReads);

}  // namespace

int main(int argc, char** argv) { return bench::runComparisons(argc, argv, {{"SamplingTick", "TickRawReads"}}); }
