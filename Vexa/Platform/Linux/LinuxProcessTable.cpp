#include "Vexa/Platform/Linux/LinuxProcessTable.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>

#include "Vexa/Platform/Linux/FolderListing.h"

namespace vexa {

using namespace kernel_text;

namespace {

/// The number after "<key>" at the start of a line, in the unit the file gives (kB here).
std::optional<std::uint64_t> statusValue(std::string_view status, std::string_view key) {
    std::string_view line;
    while (nextLine(status, line)) {
        if (line.starts_with(key)) {
            line.remove_prefix(key.size());
            std::size_t first = line.find_first_of("0123456789");
            if (first == std::string_view::npos) return std::nullopt;
            std::size_t last = line.find_first_not_of("0123456789", first);
            return parseNumber<std::uint64_t>(
                line.substr(first, last == std::string_view::npos ? line.npos : last - first));
        }
    }
    return std::nullopt;
}

}  // namespace

LinuxProcessTable::LinuxProcessTable(RootFolder root)
    : root_(std::move(root)),
      memoryInfo_(root_.path("/proc/meminfo")),
      pageSize_(static_cast<std::uint64_t>(std::max(::sysconf(_SC_PAGESIZE), 1L))) {}

ProcessTimebase LinuxProcessTable::timebase() {
    long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    ProcessTimebase base;
    base.numerator = 1'000'000'000u;
    // Without a tick rate there is no conversion; the sampler then gives no CPU shares.
    base.denominator =
        ticksPerSecond > 0 && ticksPerSecond <= UINT32_MAX ? static_cast<std::uint32_t>(ticksPerSecond) : 0;
    return base;
}

std::optional<std::vector<std::int32_t>> LinuxProcessTable::listAllPids() {
    FolderListing listing(root_.path("/proc"));
    if (!listing.valid()) return std::nullopt;
    swapInUse_ = swapInUse();
    std::vector<std::int32_t> pids;
    while (auto name = listing.next()) {
        auto pid = parseNumber<std::int32_t>(*name);
        if (pid && *pid >= 0) pids.push_back(*pid);
    }
    return pids;
}

bool LinuxProcessTable::swapInUse() {
    auto text = memoryInfo_.read(reader_, KernelFileKind::generatedWhole);
    if (!text) return true;
    auto total = statusValue(*text, "SwapTotal:");
    auto free = statusValue(*text, "SwapFree:");
    return !total || !free || *free < *total;
}

bool LinuxProcessTable::openProcess(std::int32_t pid) {
    openPid_ = -1;
    name_.reset();
    if (!procFolder_.valid()) procFolder_ = FileDescriptor::open(root_.path("/proc").c_str(), O_RDONLY | O_DIRECTORY);
    if (!procFolder_.valid()) return false;
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits - 1, pid);
    *result.ptr = '\0';
    openFolder_ = FileDescriptor::openAt(procFolder_.get(), digits, O_RDONLY | O_DIRECTORY);
    if (openFolder_.valid()) openPid_ = pid;
    return openFolder_.valid();
}

int LinuxProcessTable::processFolder(std::int32_t pid) {
    if (pid != openPid_ && !openProcess(pid)) return -1;
    return openFolder_.get();
}

std::optional<ProcessUsage> LinuxProcessTable::parseStat(std::string_view stat) {
    std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    // Fields after the name, counted from 3 (the state).
    constexpr int userField = 14, systemField = 15, startField = 22;
    ProcessUsage usage;
    int field = 2;
    std::size_t at = 0;
    while (field < startField) {
        at = rest.find_first_not_of(' ', at);
        if (at == std::string_view::npos) return std::nullopt;
        std::size_t end = rest.find_first_of(" \n", at);
        if (end == std::string_view::npos) end = rest.size();
        ++field;
        if (field == userField || field == systemField || field == startField) {
            auto value = parseNumber<std::uint64_t>(rest.substr(at, end - at));
            if (!value) return std::nullopt;
            (field == userField ? usage.userTime : field == systemField ? usage.systemTime : usage.startTime) = *value;
        }
        at = end;
    }
    return usage;
}

std::optional<std::string_view> LinuxProcessTable::statName(std::string_view stat) {
    std::size_t open = stat.find('(');
    std::size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    return stat.substr(open + 1, close - open - 1);
}

bool LinuxProcessTable::parseStatm(std::string_view statm, std::uint64_t pageSize, ProcessUsage& usage) {
    std::string_view fields[3];
    if (!nextFields(statm, fields)) return false;
    auto resident = parseNumber<std::uint64_t>(fields[1]);
    auto shared = parseNumber<std::uint64_t>(trimTrailing(fields[2]));
    if (!resident || !shared) return false;
    usage.footprint = (*resident > *shared ? *resident - *shared : 0) * pageSize;
    return true;
}

bool LinuxProcessTable::parseStatus(std::string_view status, ProcessUsage& usage) {
    if (!status.starts_with("Name:")) return false;
    std::uint64_t kilobytes = statusValue(status, "RssAnon:").value_or(0) + statusValue(status, "VmSwap:").value_or(0);
    usage.footprint = kilobytes * 1024;
    return true;
}

std::optional<ProcessUsage> LinuxProcessTable::usage(std::int32_t pid) {
    // Always opened afresh: the process that had this pid at the last sample may be gone.
    if (!openProcess(pid)) return std::nullopt;
    auto stat = reader_.readAt(openFolder_.get(), "stat", KernelFileKind::generatedWhole);
    if (!stat) return std::nullopt;
    auto usage = parseStat(*stat);
    if (!usage) return std::nullopt;
    name_.emplace(statName(*stat).value_or(std::string_view()));
    // A process that exits between the two reads has no memory file any more: it counts as gone.
    if (swapInUse_) {
        auto status = reader_.readAt(openFolder_.get(), "status", KernelFileKind::generatedWhole);
        if (!status || !parseStatus(*status, *usage)) return std::nullopt;
    } else {
        auto statm = reader_.readAt(openFolder_.get(), "statm", KernelFileKind::generatedWhole);
        if (!statm || !parseStatm(*statm, pageSize_, *usage)) return std::nullopt;
    }
    return usage;
}

std::string LinuxProcessTable::shortName(std::int32_t pid) {
    // The name came with the usage just read; another pid's is read from its own `stat`.
    if (pid == openPid_ && name_) return *name_;
    int folder = processFolder(pid);
    if (folder < 0) return {};
    auto stat = reader_.readAt(folder, "stat", KernelFileKind::generatedWhole);
    if (!stat) return {};
    return std::string(statName(*stat).value_or(std::string_view()));
}

std::string LinuxProcessTable::path(std::int32_t pid) {
    int folder = processFolder(pid);
    if (folder < 0) return {};
    if (auto target = readLinkAt(folder, "exe"); target && !target->empty()) return *target;
    auto cmdline = reader_.readAt(folder, "cmdline", KernelFileKind::generatedWhole);
    if (!cmdline) return {};
    std::string_view arguments = *cmdline;
    return std::string(arguments.substr(0, arguments.find('\0')));
}

void LinuxProcessTable::released() { ::malloc_trim(0); }

}  // namespace vexa
