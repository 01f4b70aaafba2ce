#include "Vexa/Platform/Linux/LinuxProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <climits>

namespace vexa {

namespace {

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

/// The number after "<key>" at the start of a line, in the unit the file gives (kB here).
std::optional<std::uint64_t> statusValue(std::string_view status, std::string_view key) {
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos) end = status.size();
        std::string_view line = status.substr(at, end - at);
        if (line.starts_with(key)) {
            line.remove_prefix(key.size());
            std::size_t first = line.find_first_of("0123456789");
            if (first == std::string_view::npos) return std::nullopt;
            std::size_t last = line.find_first_not_of("0123456789", first);
            return parseUnsigned(line.substr(first, last == std::string_view::npos ? line.npos : last - first));
        }
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

LinuxProcessTable::LinuxProcessTable(std::string root) : prefix_(rootPrefix(root)) {}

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
    std::string folder = prefix_ + "/proc";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::int32_t> pids;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        std::int32_t pid = 0;
        auto result = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (result.ec != std::errc() || result.ptr != name.data() + name.size() || name.front() == '-') continue;
        pids.push_back(pid);
    }
    ::closedir(dir);
    return pids;
}

const char* LinuxProcessTable::processFile(std::int32_t pid, const char* name) {
    path_.assign(prefix_);
    path_ += "/proc/";
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, pid);
    path_.append(digits, result.ptr);
    path_ += '/';
    path_ += name;
    return path_.c_str();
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
            auto value = parseUnsigned(rest.substr(at, end - at));
            if (!value) return std::nullopt;
            (field == userField ? usage.userTime : field == systemField ? usage.systemTime : usage.startTime) = *value;
        }
        at = end;
    }
    return usage;
}

bool LinuxProcessTable::parseStatus(std::string_view status, ProcessUsage& usage) {
    if (!status.starts_with("Name:")) return false;
    std::uint64_t kilobytes = statusValue(status, "RssAnon:").value_or(0) + statusValue(status, "VmSwap:").value_or(0);
    usage.footprint = kilobytes * 1024;
    return true;
}

std::optional<ProcessUsage> LinuxProcessTable::usage(std::int32_t pid) {
    auto stat = reader_.read(processFile(pid, "stat"), KernelFileKind::generatedWhole);
    if (!stat) return std::nullopt;
    auto usage = parseStat(*stat);
    if (!usage) return std::nullopt;
    // A process that exits between the two reads has no status any more: it counts as gone.
    auto status = reader_.read(processFile(pid, "status"), KernelFileKind::generatedWhole);
    if (!status || !parseStatus(*status, *usage)) return std::nullopt;
    return usage;
}

std::string LinuxProcessTable::shortName(std::int32_t pid) {
    auto comm = reader_.read(processFile(pid, "comm"), KernelFileKind::generatedWhole);
    if (!comm) return {};
    std::string_view name = *comm;
    if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
    return std::string(name);
}

std::string LinuxProcessTable::path(std::int32_t pid) {
    if (auto target = readLink(processFile(pid, "exe")); target && !target->empty()) return *target;
    auto cmdline = reader_.read(processFile(pid, "cmdline"), KernelFileKind::generatedWhole);
    if (!cmdline) return {};
    std::string_view arguments = *cmdline;
    return std::string(arguments.substr(0, arguments.find('\0')));
}

}  // namespace vexa
