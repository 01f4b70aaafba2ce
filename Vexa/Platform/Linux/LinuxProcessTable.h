#pragma once

#include <string>

#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/ProcessTable.h"

namespace vexa {

/// The process table from /proc: times and start time from `stat` (in clock ticks, so the
/// time base is 10^9 ÷ ticks per second), the footprint as RssAnon + VmSwap from `status`, the
/// short name from `comm`, the path from the `exe` link, else the first word of `cmdline`.
class LinuxProcessTable final : public ProcessTable {
public:
    explicit LinuxProcessTable(std::string root = "/");

    ProcessTimebase timebase() override;
    std::optional<std::vector<std::int32_t>> listAllPids() override;
    std::optional<ProcessUsage> usage(std::int32_t pid) override;
    std::string shortName(std::int32_t pid) override;
    std::string path(std::int32_t pid) override;

    /// Parses a `stat` line: user time (field 14), system time (15) and start time (22),
    /// counted after the last ')' because the name in parentheses may hold anything.
    static std::optional<ProcessUsage> parseStat(std::string_view stat);
    /// Adds RssAnon + VmSwap of a `status` text to the usage, in bytes; false when the text
    /// is not a status file. Kernel threads have neither line and get 0.
    static bool parseStatus(std::string_view status, ProcessUsage& usage);

private:
    const char* processFile(std::int32_t pid, const char* name);

    std::string prefix_;
    std::string path_;
    KernelFileBuffer reader_;
};

}  // namespace vexa
