#pragma once

#include <string>

#include "Vexa/Platform/Linux/FileDescriptor.h"
#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/RootFolder.h"
#include "Vexa/Platform/ProcessTable.h"

namespace vexa {

/// The process table from /proc: times and start time from `stat` (in clock ticks, so the
/// time base is 10^9 ÷ ticks per second), the footprint as RssAnon + VmSwap from `status`, the
/// short name from `comm`, the path from the `exe` link, else the first word of `cmdline`.
///
/// A process's files are read through a descriptor of its /proc folder, opened afresh by each
/// `usage` and kept for the `shortName` and `path` of the same pid that follow. Once a process
/// has exited, that folder reads nothing, even when a new process has taken its pid: its usage,
/// name and path therefore all come from one process, or it counts as gone.
class LinuxProcessTable final : public ProcessTable {
public:
    explicit LinuxProcessTable(RootFolder root = {});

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
    /// Opens the folder of `pid`, in place of the one held; false when the process is gone.
    bool openProcess(std::int32_t pid);
    /// The folder of `pid`: the one held when it is that pid's, else opened now; -1 when gone.
    int processFolder(std::int32_t pid);

    RootFolder root_;
    std::string folderPath_;  // reused: root + "/proc/" + pid
    std::int32_t openPid_ = -1;
    FileDescriptor openFolder_;
    KernelFileBuffer reader_;
};

}  // namespace vexa
