#include "Vexa/Platform/Linux/LinuxMemorySource.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "Vexa/Platform/Linux/FolderListing.h"

namespace vexa {

using namespace kernel_text;

namespace {

std::uint64_t saturatingSub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

/// A share of pressure-stall time from a "some"/"full" line: the value after "avg10=".
std::optional<double> avg10(std::string_view line) {
    std::string_view field;
    while (nextField(line, field)) {
        if (field.substr(0, 6) == "avg10=") return parseNumber<double>(field.substr(6));
    }
    return std::nullopt;
}

}  // namespace

struct LinuxMemorySource::Meminfo {
    // kB values; absent when the line is missing or malformed.
    std::optional<std::uint64_t> memTotal, memFree, memAvailable, buffers, cached, swapTotal, swapFree, zswap,
        anonPages, shmem, sReclaimable;

    void parse(std::string_view text) {
        std::string_view line;
        while (nextLine(text, line)) {
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::optional<std::uint64_t>* slot = slotFor(line.substr(0, colon));
            if (!slot) continue;
            std::string_view rest = line.substr(colon + 1), number, unit;
            if (!nextField(rest, number)) continue;
            // Every field we use is in kB; a line without that unit is not one we understand.
            if (!nextField(rest, unit) || unit != "kB") continue;
            if (auto value = parseNumber<std::uint64_t>(number)) *slot = *value;
        }
    }

    std::optional<std::uint64_t>* slotFor(std::string_view key) {
        static constexpr std::pair<std::string_view, std::optional<std::uint64_t> Meminfo::*> keys[] = {
            {"MemTotal", &Meminfo::memTotal},
            {"MemFree", &Meminfo::memFree},
            {"MemAvailable", &Meminfo::memAvailable},
            {"Buffers", &Meminfo::buffers},
            {"Cached", &Meminfo::cached},
            {"SwapTotal", &Meminfo::swapTotal},
            {"SwapFree", &Meminfo::swapFree},
            {"Zswap", &Meminfo::zswap},
            {"AnonPages", &Meminfo::anonPages},
            {"Shmem", &Meminfo::shmem},
            {"SReclaimable", &Meminfo::sReclaimable},
        };
        for (const auto& [name, member] : keys) {
            if (name == key) return &(this->*member);
        }
        return nullptr;
    }
};

LinuxMemorySource::LinuxMemorySource(const RootFolder& root, const Clock& clock, std::uint64_t pageSize)
    : clock_(clock),
      pageSize_(pageSize),
      meminfo_(root.path("/proc/meminfo")),
      pressure_(root.path("/proc/pressure/memory")),
      zramFolder_(root.path("/sys/block")) {
    if (pageSize_ == 0) {
        long size = sysconf(_SC_PAGESIZE);
        pageSize_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
}

void LinuxMemorySource::rescanZram() {
    zramScannedAt_ = clock_.uptime();
    std::vector<std::string> paths;
    FolderListing listing(zramFolder_);
    while (auto name = listing.next()) {
        if (name->starts_with("zram")) paths.push_back(zramFolder_ + "/" + std::string(*name) + "/mm_stat");
    }
    std::sort(paths.begin(), paths.end());
    // A device found again keeps its open file.
    std::vector<KeptKernelFile> stats;
    stats.reserve(paths.size());
    for (std::string& path : paths) {
        auto kept = std::find_if(zramStats_.begin(), zramStats_.end(),
                                 [&](const KeptKernelFile& file) { return file.path() == path; });
        stats.push_back(kept != zramStats_.end() ? std::move(*kept) : KeptKernelFile(std::move(path)));
    }
    zramStats_ = std::move(stats);
    // sysfs fails the reads of a kept attribute once its device is removed, so a vanished device
    // still shows at the next sample. Another file system (a test's stand-in folder) keeps an
    // unlinked file readable: there every sample opens the path.
    struct statfs system {};
    zramKept_ = ::statfs(zramFolder_.c_str(), &system) == 0 && system.f_type == SYSFS_MAGIC;
}

MemoryReading LinuxMemorySource::read() {
    MemoryReading reading;
    if (pageSize_ > 0) reading.pageSize = pageSize_;

    Meminfo info;
    if (auto text = meminfo_.read(buffer_, KernelFileKind::generatedWhole)) info.parse(*text);

    // zram's compressed store, in bytes: the third field of each device's mm_stat.
    if (!zramScannedAt_ || clock_.uptime() - *zramScannedAt_ >= zramRescanSeconds) rescanZram();
    std::uint64_t zramBytes = 0;
    bool zramFailed = false;
    for (KeptKernelFile& file : zramStats_) {
        auto text = zramKept_ ? file.read(buffer_, KernelFileKind::generatedWhole)
                              : buffer_.read(file.path(), KernelFileKind::generatedWhole);
        std::string_view rest = text ? *text : std::string_view{}, field;
        std::optional<std::uint64_t> used;
        for (int i = 0; i < 3 && nextField(rest, field); ++i) {
            if (i == 2) used = parseNumber<std::uint64_t>(field);
        }
        if (used) {
            zramBytes += *used;
        } else {
            zramFailed = true;
        }
    }
    // A device that vanished is dropped at the next sample rather than a minute later.
    if (zramFailed) zramScannedAt_.reset();

    if (info.memTotal) reading.memorySize = *info.memTotal * 1024;

    if (info.memTotal && info.memFree && info.buffers && info.cached && info.anonPages && pageSize_ > 0) {
        std::uint64_t shmem = info.shmem.value_or(0);
        std::uint64_t total = *info.memTotal * 1024;
        std::uint64_t internal = (*info.anonPages + shmem) * 1024;
        std::uint64_t external =
            (saturatingSub(*info.buffers + *info.cached, shmem) + info.sReclaimable.value_or(0)) * 1024;
        std::uint64_t free = *info.memFree * 1024;
        std::uint64_t compressed = info.zswap.value_or(0) * 1024 + zramBytes;
        std::uint64_t wired = saturatingSub(total, internal + external + free + compressed);
        VMPageCounts pages;
        pages.internal = internal / pageSize_;
        pages.purgeable = 0;
        pages.wired = wired / pageSize_;
        pages.compressed = compressed / pageSize_;
        pages.external = external / pageSize_;
        pages.free = free / pageSize_;
        reading.pages = pages;
    }

    if (info.swapTotal && info.swapFree) {
        std::uint64_t total = *info.swapTotal * 1024;
        reading.swap = SwapUsage{total, saturatingSub(total, *info.swapFree * 1024)};
    }

    // Pressure: the stall shares where the kernel has them, together with the share of memory
    // still available; either alone is enough.
    std::optional<double> some, full;
    if (auto text = pressure_.read(buffer_, KernelFileKind::generatedWhole)) {
        std::string_view rest = *text, line;
        while (nextLine(rest, line)) {
            if (line.substr(0, 5) == "some ") some = avg10(line.substr(5));
            if (line.substr(0, 5) == "full ") full = avg10(line.substr(5));
        }
    }
    std::optional<double> availableFraction;
    if (info.memAvailable && info.memTotal && *info.memTotal > 0) {
        availableFraction = static_cast<double>(*info.memAvailable) / static_cast<double>(*info.memTotal);
    }
    if (availableFraction || some || full) {
        if ((availableFraction && *availableFraction < criticalAvailableFraction) ||
            (full && *full >= criticalFullStallPercent)) {
            reading.pressureLevel = pressureCritical;
        } else if ((availableFraction && *availableFraction < warningAvailableFraction) ||
                   (some && *some >= warningSomeStallPercent)) {
            reading.pressureLevel = pressureWarning;
        } else {
            reading.pressureLevel = pressureNormal;
        }
    }
    return reading;
}

}  // namespace vexa
