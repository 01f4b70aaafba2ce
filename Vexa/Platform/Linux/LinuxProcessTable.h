#pragma once

#include <string>

#include "Vexa/Platform/Linux/FileDescriptor.h"
#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/RootFolder.h"
#include "Vexa/Platform/ProcessTable.h"

namespace vexa {

/// The process table from /proc, read with as few files per process as give what the sampler
/// needs: `stat` holds the times and start time (in clock ticks, so the time base is 10^9 ÷
/// ticks per second) and the short name (the same bytes `comm` holds), and the footprint is the
/// anonymous resident memory plus what is swapped out. While nothing is swapped out on the
/// machine (`SwapTotal` − `SwapFree` of /proc/meminfo, looked at once per listing) no process
/// has swapped pages, and the footprint is `statm`'s resident − shared pages, the kernel's own
/// RssAnon; otherwise `status` gives RssAnon + VmSwap. The path, asked for only when a
/// process's short name is empty, comes from the `exe` link, else the first word of `cmdline`.
///
/// The /proc folder stays open between readings. A process's files are read through a
/// descriptor of its own folder, opened afresh by each `usage` and kept for the `shortName` and
/// `path` of the same pid that follow. Once a process has exited, that folder reads nothing,
/// even when a new process has taken its pid: its usage, name and path therefore all come from
/// one process, or it counts as gone.
class LinuxProcessTable final : public ProcessTable {
public:
    explicit LinuxProcessTable(RootFolder root = {});

    ProcessTimebase timebase() override;
    std::optional<std::vector<std::int32_t>> listAllPids() override;
    std::optional<ProcessUsage> usage(std::int32_t pid) override;
    std::string shortName(std::int32_t pid) override;
    std::string path(std::int32_t pid) override;
    /// Hands the allocator's free pages back to the system (`malloc_trim`): the pieces freed by a
    /// long list lie between live ones and would otherwise stay resident.
    void released() override;

    /// Parses a `stat` line: user time (field 14), system time (15) and start time (22),
    /// counted after the last ')' because the name in parentheses may hold anything.
    static std::optional<ProcessUsage> parseStat(std::string_view stat);
    /// The short name in a `stat` line: the bytes between the first '(' and the last ')'.
    static std::optional<std::string_view> statName(std::string_view stat);
    /// Sets the footprint from a `statm` line: resident − shared pages, in bytes; false when the
    /// text is not a statm line.
    static bool parseStatm(std::string_view statm, std::uint64_t pageSize, ProcessUsage& usage);
    /// Adds RssAnon + VmSwap of a `status` text to the usage, in bytes; false when the text
    /// is not a status file. Kernel threads have neither line and get 0.
    static bool parseStatus(std::string_view status, ProcessUsage& usage);

private:
    /// Opens the folder of `pid`, in place of the one held; false when the process is gone.
    bool openProcess(std::int32_t pid);
    /// Whether any memory is swapped out, from the root's /proc/meminfo; true when unknown.
    bool swapInUse();
    /// The folder of `pid`: the one held when it is that pid's, else opened now; -1 when gone.
    int processFolder(std::int32_t pid);

    RootFolder root_;
    FileDescriptor procFolder_;
    KeptKernelFile memoryInfo_;
    std::uint64_t pageSize_;
    bool swapInUse_ = true;
    std::int32_t openPid_ = -1;
    FileDescriptor openFolder_;
    // The short name read with the usage of `openPid_`.
    std::optional<std::string> name_;
    KernelFileBuffer reader_;
};

}  // namespace vexa
