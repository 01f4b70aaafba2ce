#pragma once

#include <fcntl.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Vexa/Platform/Linux/FileDescriptor.h"
#include "Vexa/Platform/Linux/FolderListing.h"
#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/RootFolder.h"
#include "Vexa/Platform/ProcessTable.h"

namespace vexa {

/// The process table from /proc, read with as few files per process as give what the sampler
/// needs: `stat` holds the times and start time (in clock ticks, so the time base is 10^9 ÷
/// ticks per second), the short name (the same bytes `comm` holds) and whether the process is a
/// kernel thread, which has no memory of its own (footprint 0, no second file). The footprint of
/// any other process is the anonymous resident memory plus what is swapped out. While nothing is
/// swapped out on the machine (`SwapTotal` − `SwapFree` of /proc/meminfo, looked at once per
/// listing) no process has swapped pages, and the footprint is `statm`'s resident − shared pages,
/// the kernel's own RssAnon; otherwise `status` gives RssAnon + VmSwap. The path, asked for only
/// when a process's short name is empty, comes from the `exe` link, else the first word of
/// `cmdline`.
///
/// A process read afresh has its files opened relative to the /proc folder, which stays open
/// (and is listed through a descriptor of its own, read again from its start). A kernel thread
/// needs its `stat` alone: a pid the reading before saw as a kernel thread has only its `stat`
/// read (should the pid hold a process with memory now, its memory file is opened then and `stat`
/// read once more after it, which only the same process can answer). Any other pid has its memory
/// file opened first and read last, for the same reason; the processes that come and go between
/// readings are nearly all processes with memory. The memory file is read for every process that
/// has memory: its anonymous pages can change while the process does not run (khugepaged fills
/// huge pages, reclaim drops pages freed lazily, other processes write into it through ptrace,
/// process_vm_writev or userfaultfd), and its CPU time, counted in clock ticks, need not move
/// when it runs for a moment.
///
/// The descriptors of a process read afresh are kept while the budget below allows: the readings
/// after that read them again from offset 0, where the kernel makes the text afresh, without a path lookup or an open.
/// A kernel thread keeps `schedstat` instead, whose first number is the time it has run: `stat`
/// makes its times from that figure, so while it stays the same the thread has not run, and its
/// last `stat` reading (times and name, which a worker thread changes only when it runs) still
/// holds. (A run is added to the run time when the thread sleeps or at the scheduler's tick, so a
/// worker's new name may show a moment before its run does; it is then read at the next
/// reading.) Only a thread that ran has its `stat` read again; `schedstat` costs the kernel far
/// less to make, and most kernel threads sleep through most readings. The `stat` of a thread that
/// has run is kept from then on, as the few that run tend to run again (the scheduler's and the
/// workers' threads) and would otherwise have it looked up and opened at nearly every reading.
/// A descriptor of a process that has exited reads nothing, even when a new process has taken
/// its pid: its usage and name therefore come from one process, or it counts as gone and the pid
/// is read afresh; the folder opened for a path must hold a process of the same start time. (A
/// plain folder standing in for /proc gives no such promise, so there nothing is kept.)
///
/// The kept descriptors stay within a budget. Descriptors numbered FD_SETSIZE or more are out of
/// reach of select(), which some libraries still call, so the rest of the program must keep the
/// low numbers: kept descriptors are moved above FD_SETSIZE while half the room up to the soft
/// limit on open files is free, and otherwise take low numbers while 256 of those stay for the
/// rest of the program. Under the usual desktop limit of 1,024 that is 768 descriptors: a
/// process takes two, a kernel thread one, or two once it has run. Processes beyond the budget
/// are read afresh at every listing. A listing closes the descriptors of every process the
/// reading before it did not read.
///
/// Listing /proc makes the kernel look up every process's entry, which costs more than reading
/// the kept files of the processes that sleep. A reading therefore lists again only when the
/// machine's count of tasks or the last pid handed out (both in /proc/loadavg) moved since the
/// last listing, or a process of it could not be read: no task made and none reaped means the
/// same processes. Only where /proc shows this process's own pid namespace, whose last pid
/// loadavg gives; elsewhere every reading lists.
class LinuxProcessTable final : public ProcessTable {
public:
    /// Descriptor budgets below and above FD_SETSIZE; the defaults come from the open-file limit.
    struct DescriptorBudget {
        std::size_t low = 0;
        std::size_t high = 0;
    };
    explicit LinuxProcessTable(RootFolder root = {});
    LinuxProcessTable(RootFolder root, DescriptorBudget budget);

    ProcessTimebase timebase() override;
    std::optional<std::vector<std::int32_t>> listAllPids() override;
    std::optional<ProcessUsage> usage(std::int32_t pid) override;
    std::string shortName(std::int32_t pid) override;
    std::string path(std::int32_t pid) override;
    /// Hands the allocator's free pages back to the system (`malloc_trim`): the pieces freed by a
    /// long list lie between live ones and would otherwise stay resident.
    void released() override;

    /// The descriptors of processes' files kept open between readings.
    std::size_t keptDescriptors() const { return keptLow_ + keptHigh_; }
    /// Whether the files of `pid` are kept open.
    bool keepsFilesOf(std::int32_t pid) const { return kept_.contains(pid); }
    /// How many descriptors are kept for `pid`.
    std::size_t keptDescriptorsOf(std::int32_t pid) const {
        auto files = kept_.find(pid);
        return files == kept_.end() ? 0 : files->second.count();
    }
    /// The budget under this process's soft limit on open files.
    static DescriptorBudget defaultBudget();
    /// All numbers below FD_SETSIZE but 256 and half of those from FD_SETSIZE to `softLimit`.
    static DescriptorBudget budgetFor(std::uint64_t softLimit);

    /// What a `stat` line tells: the usage without the footprint, the short name and whether the
    /// process is a kernel thread.
    struct StatLine {
        ProcessUsage usage;
        std::string_view name;
        bool kernelThread = false;
    };
    /// Parses a `stat` line: the name between the first '(' and the last ')', then, counted
    /// after that ')' because the name may hold anything, the flags (field 9), user time (14),
    /// system time (15) and start time (22).
    static std::optional<StatLine> parseStatLine(std::string_view stat);
    /// The usage of a `stat` line.
    static std::optional<ProcessUsage> parseStat(std::string_view stat);
    /// The short name in a `stat` line: the bytes between the first '(' and the last ')'.
    static std::optional<std::string_view> statName(std::string_view stat);
    /// Sets the footprint from a `statm` line: resident − shared pages, in bytes; false when the
    /// text is not a statm line.
    static bool parseStatm(std::string_view statm, std::uint64_t pageSize, ProcessUsage& usage);
    /// Adds RssAnon + VmSwap of a `status` text to the usage, in bytes; false when the text
    /// is not a status file. Kernel threads have neither line and get 0.
    static bool parseStatus(std::string_view status, ProcessUsage& usage);
    /// The time a thread has run, in nanoseconds: the first number of a `schedstat` line.
    static std::optional<std::uint64_t> parseSchedstat(std::string_view schedstat);

    /// The tasks that exist (threads included, zombies until they are reaped) and the last pid
    /// handed out.
    struct TaskCounters {
        std::uint64_t tasks = 0;
        std::uint64_t lastPid = 0;
        bool operator==(const TaskCounters&) const = default;
    };
    /// The counters in a /proc/loadavg line.
    static std::optional<TaskCounters> parseLoadAverage(std::string_view text);

private:
    /// The descriptors kept for one process: `stat` is `schedstat` and `memory` invalid for a
    /// kernel thread, which keeps its `stat` in `threadStat` once it has run.
    struct KeptFiles {
        FileDescriptor stat;
        FileDescriptor memory;
        FileDescriptor threadStat;
        bool memoryIsStatus = false;
        bool kernelThread = false;
        std::uint64_t startTime = 0;
        std::uint32_t highCount = 0;  // how many of them sit at or above FD_SETSIZE
        std::uint64_t listing = 0;    // the listing whose reading last read them
        // A kernel thread's last `stat` reading and the run time `schedstat` gave just before it
        // (none yet after the first reading).
        std::optional<std::uint64_t> runtime;
        ProcessUsage usage;
        std::string name;

        std::size_t count() const { return 1 + (memory.valid() ? 1 : 0) + (threadStat.valid() ? 1 : 0); }
    };

    /// Reads the usage from the process's files, opened now, and keeps their descriptors while the
    /// budget allows; sets `kernelThread` when the process is one.
    std::optional<ProcessUsage> readAfresh(std::int32_t pid, bool& kernelThread);
    /// The same for a process expected to have memory of its own: its memory file opened first.
    std::optional<ProcessUsage> readAfreshWithMemory(std::int32_t pid, bool& kernelThread);
    /// Whether the reading before saw `pid` as a kernel thread; none when it did not read it.
    std::optional<bool> seenAsKernelThread(std::int32_t pid) const;
    /// Reads the usage through kept descriptors; none when the process is gone or the files no
    /// longer fit the machine's swap state.
    std::optional<ProcessUsage> readKept(std::int32_t pid, KeptFiles& files);
    /// The same for a kernel thread: its last reading while it has not run since, else its `stat`
    /// read now; none when it is gone.
    std::optional<ProcessUsage> readKeptKernelThread(std::int32_t pid, KeptFiles& files);
    /// Keeps `stat` and `memory` (invalid for a kernel thread, whose `stat` is `schedstat`) for
    /// `pid`, or closes them when the budget is spent; the files kept, if they are.
    KeptFiles* keep(std::int32_t pid, FileDescriptor stat, FileDescriptor memory, std::uint64_t startTime);
    // Keeps a kernel thread's `schedstat` with the reading just made of it, while the budget has room.
    void keepKernelThread(std::int32_t pid, FileDescriptor schedstat, const ProcessUsage& usage);
    /// Opens "<pid>/<name>" (the folder "<pid>" when `name` is null) relative to the /proc folder.
    FileDescriptor openProcessFile(std::int32_t pid, const char* name, int flags = O_RDONLY);
    /// Reads and parses the `stat` line of an open file; the name in it stays valid until the
    /// buffer's next read.
    std::optional<StatLine> readStatLine(int file);
    /// Moves `file` into the budget: above FD_SETSIZE where there is room, else below it while
    /// that half has room; false (and `file` untouched) when neither has.
    bool takeIntoBudget(FileDescriptor& file, std::uint32_t& highCount);
    void forget(std::unordered_map<std::int32_t, KeptFiles>::iterator files);
    /// The start time of the process in `folder`, from its `stat`.
    std::optional<std::uint64_t> startTimeIn(int folder);
    /// Sets the footprint from the memory file's text: `status` when `isStatus`, else `statm`.
    bool parseMemoryFile(std::string_view text, bool isStatus, ProcessUsage& usage) const;
    /// Opens /proc once and learns whether it is the kernel's; false when it cannot be opened.
    bool openProcFolder();
    /// Opens the folder of `pid`, in place of the one held; false when the process is gone.
    bool openProcess(std::int32_t pid);
    /// Whether any memory is swapped out, from the root's /proc/meminfo; true when unknown.
    bool swapInUse();
    /// The counters now, where they speak for the listing.
    std::optional<TaskCounters> taskCounters();
    /// The folder of `pid`: the one held when it is that pid's, else opened now; -1 when gone,
    /// or when the pid's usage was just read and the folder now holds another process.
    int processFolder(std::int32_t pid);

    /// Forgetting more processes than this at once (and more than are left) gives their room back.
    static constexpr std::size_t shrinkSlack = 1024;

    RootFolder root_;
    FileDescriptor procFolder_;
    // /proc's listing, kept open and read again from its start.
    std::optional<FolderListing> procListing_;
    KeptKernelFile memoryInfo_;
    KeptKernelFile loadAverage_;
    bool ownPidNamespace_ = false;
    // The last listing, the counters read just before it, and whether every process of the
    // reading after it could be read.
    std::vector<std::int32_t> listedPids_;
    std::optional<TaskCounters> listedCounters_;
    bool lastListingRead_ = false;
    std::uint64_t pageSize_;
    bool swapInUse_ = true;
    std::int32_t openPid_ = -1;
    FileDescriptor openFolder_;
    // The process whose usage was read last, its start time and the short name read with it.
    std::int32_t usagePid_ = -1;
    std::uint64_t usageStart_ = 0;
    std::optional<std::string> name_;
    // Kept descriptors, only where /proc is the kernel's.
    bool keepFiles_ = false;
    DescriptorBudget budget_;
    std::size_t keptLow_ = 0;
    std::size_t keptHigh_ = 0;
    std::uint64_t listing_ = 0;
    std::unordered_map<std::int32_t, KeptFiles> kept_;
    // The processes read since the last listing and those of the reading before it, by pid.
    struct Seen {
        std::int32_t pid = 0;
        bool kernelThread = false;
        bool operator<(const Seen& other) const { return pid < other.pid; }
    };
    std::vector<Seen> seen_;
    std::vector<Seen> previousSeen_;
    bool seenInOrder_ = true;
    KernelFileBuffer reader_;
};

}  // namespace vexa
