#include "Vexa/Platform/Linux/LinuxProcessTable.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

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

LinuxProcessTable::LinuxProcessTable(RootFolder root) : LinuxProcessTable(std::move(root), defaultBudget()) {}

LinuxProcessTable::LinuxProcessTable(RootFolder root, DescriptorBudget budget)
    : root_(std::move(root)),
      memoryInfo_(root_.path("/proc/meminfo")),
      loadAverage_(root_.path("/proc/loadavg")),
      pageSize_(static_cast<std::uint64_t>(std::max(::sysconf(_SC_PAGESIZE), 1L))),
      budget_(budget) {}

LinuxProcessTable::DescriptorBudget LinuxProcessTable::defaultBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
    return budgetFor(limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max() : limit.rlim_cur);
}

LinuxProcessTable::DescriptorBudget LinuxProcessTable::budgetFor(std::uint64_t softLimit) {
    // 256 numbers below FD_SETSIZE stay with the rest of the program, which uses a few dozen.
    // Above it, half the room; 65,536 descriptors hold more processes than a desktop runs.
    constexpr std::uint64_t leftBelow = 256, most = 65'536;
    const std::uint64_t below = std::min<std::uint64_t>(softLimit, FD_SETSIZE);
    DescriptorBudget budget;
    budget.low = static_cast<std::size_t>(below > leftBelow ? below - leftBelow : 0);
    budget.high = softLimit > FD_SETSIZE ? static_cast<std::size_t>(std::min((softLimit - FD_SETSIZE) / 2, most)) : 0;
    return budget;
}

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
    // Read before the listing: a process made or reaped after this shows in the next reading's
    // counters even when the listing below missed it.
    const auto counters = taskCounters();
    const bool unchanged = counters && listedCounters_ == counters && lastListingRead_;
    if (!unchanged) {
        // The listing reads the kept /proc folder from its start again.
        if (!procListing_ && openProcFolder())
            procListing_.emplace(FileDescriptor::openAt(procFolder_.get(), ".", O_RDONLY | O_DIRECTORY));
        if (!procListing_ || !procListing_->valid()) {
            procListing_.reset();
            listedCounters_.reset();
            return std::nullopt;
        }
        procListing_->rewind();
    }
    swapInUse_ = swapInUse();
    // What the reading before learnt of its processes, by pid, for this reading's.
    previousSeen_.swap(seen_);
    seen_.clear();
    if (!seenInOrder_) std::sort(previousSeen_.begin(), previousSeen_.end());
    seenInOrder_ = true;
    if (seen_.capacity() > shrinkSlack && seen_.capacity() > 2 * previousSeen_.size()) seen_.shrink_to_fit();
    // Processes the last reading did not read have exited (or were not asked for): their
    // descriptors go.
    std::size_t forgotten = 0;
    for (auto files = kept_.begin(); files != kept_.end();) {
        auto next = std::next(files);
        if (files->second.listing != listing_) {
            forget(files);
            ++forgotten;
        }
        files = next;
    }
    ++listing_;
    // After a burst of processes has gone, the table's room goes back to the system too: the
    // sampler's own release came a listing earlier, before these were known to be gone.
    if (forgotten > shrinkSlack && forgotten > kept_.size()) {
        kept_.rehash(0);
        released();
    }
    lastListingRead_ = true;
    if (unchanged) return listedPids_;
    listedPids_.clear();
    while (auto name = procListing_->next()) {
        auto pid = parseNumber<std::int32_t>(*name);
        if (pid && *pid >= 0) listedPids_.push_back(*pid);
    }
    listedCounters_ = counters;
    if (listedPids_.capacity() > shrinkSlack && listedPids_.capacity() > 2 * listedPids_.size())
        listedPids_.shrink_to_fit();
    return listedPids_;
}

std::optional<LinuxProcessTable::TaskCounters> LinuxProcessTable::taskCounters() {
    if (!openProcFolder() || !ownPidNamespace_) return std::nullopt;
    auto text = loadAverage_.read(reader_, KernelFileKind::generatedWhole);
    return text ? parseLoadAverage(*text) : std::nullopt;
}

std::optional<LinuxProcessTable::TaskCounters> LinuxProcessTable::parseLoadAverage(std::string_view text) {
    // "0.41 0.35 0.30 2/171 14504\n": three load averages, running/existing tasks, the last pid.
    std::string_view line;
    if (!nextLine(text, line)) return std::nullopt;
    text = line;
    std::string_view field;
    for (int skip = 0; skip < 3; ++skip)
        if (!nextField(text, field)) return std::nullopt;
    if (!nextField(text, field)) return std::nullopt;
    const std::size_t slash = field.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto tasks = parseNumber<std::uint64_t>(field.substr(slash + 1));
    if (!tasks || !nextField(text, field)) return std::nullopt;
    auto lastPid = parseNumber<std::uint64_t>(field);
    if (!lastPid) return std::nullopt;
    return TaskCounters{*tasks, *lastPid};
}

bool LinuxProcessTable::swapInUse() {
    auto text = memoryInfo_.read(reader_, KernelFileKind::generatedWhole);
    if (!text) return true;
    auto total = statusValue(*text, "SwapTotal:");
    auto free = statusValue(*text, "SwapFree:");
    return !total || !free || *free < *total;
}

bool LinuxProcessTable::openProcFolder() {
    if (procFolder_.valid()) return true;
    procFolder_ = FileDescriptor::open(root_.path("/proc").c_str(), O_RDONLY | O_DIRECTORY);
    struct statfs system {};
    keepFiles_ = procFolder_.valid() && ::fstatfs(procFolder_.get(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
    // The last pid in /proc/loadavg is that of the reader's pid namespace: it speaks for the
    // listing only where /proc shows that namespace, where "self" is this process's own pid.
    char self[32] = {};
    const ssize_t length = keepFiles_ ? ::readlinkat(procFolder_.get(), "self", self, sizeof self - 1) : -1;
    ownPidNamespace_ =
        length > 0 && parseNumber<std::int64_t>(std::string_view(self, static_cast<std::size_t>(length))) ==
                          static_cast<std::int64_t>(::getpid());
    return procFolder_.valid();
}

bool LinuxProcessTable::openProcess(std::int32_t pid) {
    openPid_ = -1;
    if (!openProcFolder()) return false;
    openFolder_ = openProcessFile(pid, nullptr, O_RDONLY | O_DIRECTORY);
    if (openFolder_.valid()) openPid_ = pid;
    return openFolder_.valid();
}

int LinuxProcessTable::processFolder(std::int32_t pid) {
    // The usage of this pid was read from its files, not through this folder: the folder must
    // hold the same process.
    auto holdsTheProcess = [&] { return pid != usagePid_ || startTimeIn(openFolder_.get()) == usageStart_; };
    if (pid == openPid_ && holdsTheProcess()) return openFolder_.get();
    if (openProcess(pid) && holdsTheProcess()) return openFolder_.get();
    openPid_ = -1;
    openFolder_.reset();
    return -1;
}

std::optional<std::uint64_t> LinuxProcessTable::startTimeIn(int folder) {
    auto stat = reader_.readAt(folder, "stat", KernelFileKind::generatedWhole);
    if (!stat) return std::nullopt;
    auto usage = parseStat(*stat);
    if (!usage) return std::nullopt;
    return usage->startTime;
}

std::optional<LinuxProcessTable::StatLine> LinuxProcessTable::parseStatLine(std::string_view stat) {
    auto name = statName(stat);
    if (!name) return std::nullopt;
    StatLine line;
    line.name = *name;
    const std::size_t close = static_cast<std::size_t>(name->data() + name->size() - stat.data());
    // Fields after the name, counted from 3 (the state); a plain walk over the characters, since
    // every process's line is parsed at every reading.
    constexpr int flagsField = 9, userField = 14, systemField = 15, startField = 22;
    constexpr std::uint64_t kernelThreadFlag = 0x00200000;  // PF_KTHREAD
    const char* at = stat.data() + close + 1;
    const char* const end = stat.data() + stat.size();
    for (int field = 3; field <= startField; ++field) {
        while (at < end && *at == ' ') ++at;
        const char* const start = at;
        while (at < end && *at != ' ' && *at != '\n') ++at;
        if (start == at) return std::nullopt;
        if (field != flagsField && field != userField && field != systemField && field != startField) continue;
        auto value = parseNumber<std::uint64_t>(std::string_view(start, static_cast<std::size_t>(at - start)));
        if (!value) return std::nullopt;
        switch (field) {
            case flagsField: line.kernelThread = (*value & kernelThreadFlag) != 0; break;
            case userField: line.usage.userTime = *value; break;
            case systemField: line.usage.systemTime = *value; break;
            default: line.usage.startTime = *value; break;
        }
    }
    return line;
}

std::optional<ProcessUsage> LinuxProcessTable::parseStat(std::string_view stat) {
    auto line = parseStatLine(stat);
    if (!line) return std::nullopt;
    return line->usage;
}

std::optional<std::string_view> LinuxProcessTable::statName(std::string_view stat) {
    const std::size_t open = stat.find('(');
    // The last ')' is near the end of a line of some 300 bytes: memrchr finds it many bytes at a
    // time.
    const void* last = stat.empty() ? nullptr : ::memrchr(stat.data(), ')', stat.size());
    if (open == std::string_view::npos || last == nullptr) return std::nullopt;
    const std::size_t close = static_cast<std::size_t>(static_cast<const char*>(last) - stat.data());
    if (close < open) return std::nullopt;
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

std::optional<std::uint64_t> LinuxProcessTable::parseSchedstat(std::string_view schedstat) {
    return parseNumber<std::uint64_t>(schedstat.substr(0, schedstat.find_first_of(" \n")));
}

bool LinuxProcessTable::parseMemoryFile(std::string_view text, bool isStatus, ProcessUsage& usage) const {
    return isStatus ? parseStatus(text, usage) : parseStatm(text, pageSize_, usage);
}

bool LinuxProcessTable::parseStatus(std::string_view status, ProcessUsage& usage) {
    if (!status.starts_with("Name:")) return false;
    std::uint64_t kilobytes = statusValue(status, "RssAnon:").value_or(0) + statusValue(status, "VmSwap:").value_or(0);
    usage.footprint = kilobytes * 1024;
    return true;
}

std::optional<ProcessUsage> LinuxProcessTable::usage(std::int32_t pid) {
    usagePid_ = -1;
    std::optional<ProcessUsage> usage;
    bool kernelThread = false;
    if (auto files = kept_.find(pid); files != kept_.end()) {
        usage = readKept(pid, files->second);
        kernelThread = files->second.kernelThread;
        if (usage)
            files->second.listing = listing_;
        else
            forget(files);
    }
    // Not kept, or the kept files belonged to a process that has exited since.
    if (!usage) {
        kernelThread = false;
        usage = readAfresh(pid, kernelThread);
    }
    if (usage) {
        usagePid_ = pid;
        usageStart_ = usage->startTime;
        if (!seen_.empty() && seen_.back().pid >= pid) seenInOrder_ = false;
        seen_.push_back({pid, kernelThread});
    } else {
        name_.reset();
        lastListingRead_ = false;
    }
    return usage;
}

std::optional<bool> LinuxProcessTable::seenAsKernelThread(std::int32_t pid) const {
    auto seen = std::lower_bound(previousSeen_.begin(), previousSeen_.end(), pid,
                                 [](const Seen& entry, std::int32_t value) { return entry.pid < value; });
    if (seen == previousSeen_.end() || seen->pid != pid) return std::nullopt;
    return seen->kernelThread;
}

std::optional<ProcessUsage> LinuxProcessTable::readKept(std::int32_t pid, KeptFiles& files) {
    if (files.kernelThread) return readKeptKernelThread(pid, files);
    if (files.memory.valid() && files.memoryIsStatus != swapInUse_) return std::nullopt;
    std::uint64_t footprint = 0;
    if (files.memory.valid()) {
        auto text = reader_.readFrom(files.memory.get(), KernelFileKind::generatedWhole);
        ProcessUsage memory;
        if (!text || !parseMemoryFile(*text, files.memoryIsStatus, memory)) return std::nullopt;
        footprint = memory.footprint;
    }
    auto line = readStatLine(files.stat.get());
    if (!line || line->usage.startTime != files.startTime) return std::nullopt;
    line->usage.footprint = footprint;
    name_.emplace(line->name);
    return line->usage;
}

std::optional<ProcessUsage> LinuxProcessTable::readKeptKernelThread(std::int32_t pid, KeptFiles& files) {
    auto text = reader_.readFrom(files.stat.get(), KernelFileKind::generatedWhole);
    if (!text) return std::nullopt;
    auto runtime = parseSchedstat(*text);
    if (!runtime) return std::nullopt;
    if (*runtime != files.runtime) {
        // It has run (or this is the reading after the first, which did not know its run time):
        // its times, and a worker thread's name, may have changed. A thread seen to run is likely
        // to run again, so its `stat` is kept from then on while the budget has room. The one
        // opened by pid is this thread's when it shows the same start time: a process that took
        // the pid since would have started later.
        const bool ran = files.runtime.has_value();
        FileDescriptor opened;
        if (!files.threadStat.valid()) {
            opened = openProcessFile(pid, "stat");
            if (!opened.valid()) return std::nullopt;
        }
        auto line = readStatLine(files.threadStat.valid() ? files.threadStat.get() : opened.get());
        if (!line || !line->kernelThread || line->usage.startTime != files.startTime) return std::nullopt;
        files.runtime = *runtime;
        files.usage = line->usage;
        files.name.assign(line->name);
        if (ran && opened.valid() && takeIntoBudget(opened, files.highCount)) files.threadStat = std::move(opened);
    }
    name_.emplace(files.name);
    return files.usage;
}

FileDescriptor LinuxProcessTable::openProcessFile(std::int32_t pid, const char* name, int flags) {
    // "<pid>/<file>", relative to /proc: no folder descriptor per process.
    char path[48];
    auto number = std::to_chars(path, path + 16, pid);
    const std::size_t length = name ? std::strlen(name) : 0;
    if (number.ec != std::errc() || length + 2 > sizeof path - 16) return {};
    if (name) {
        *number.ptr = '/';
        std::memcpy(number.ptr + 1, name, length + 1);
    } else {
        *number.ptr = '\0';
    }
    return FileDescriptor::openAt(procFolder_.get(), path, flags);
}

std::optional<LinuxProcessTable::StatLine> LinuxProcessTable::readStatLine(int file) {
    auto stat = reader_.readFrom(file, KernelFileKind::generatedWhole);
    if (!stat) return std::nullopt;
    return parseStatLine(*stat);
}

std::optional<ProcessUsage> LinuxProcessTable::readAfresh(std::int32_t pid, bool& kernelThread) {
    if (!openProcFolder()) return std::nullopt;
    // A kernel thread has no memory file: a pid the reading before saw as one has its `stat` read
    // alone. Any other pid has its memory file opened first; the processes that come and go
    // between readings are nearly all processes with memory.
    if (seenAsKernelThread(pid) != true) return readAfreshWithMemory(pid, kernelThread);
    FileDescriptor statFile = openProcessFile(pid, "stat");
    if (!statFile.valid()) return std::nullopt;
    auto line = readStatLine(statFile.get());
    if (!line) return std::nullopt;
    if (!line->kernelThread) {
        // The pid went to a process with memory since. Its memory file is opened after `stat` was
        // read, so it is this process's only if the process lived on: `stat` is read once more
        // after it, and a descriptor of a process that has gone reads nothing.
        FileDescriptor memoryFile = openProcessFile(pid, swapInUse_ ? "status" : "statm");
        if (!memoryFile.valid()) return std::nullopt;
        auto text = reader_.readFrom(memoryFile.get(), KernelFileKind::generatedWhole);
        ProcessUsage memory;
        if (!text || !parseMemoryFile(*text, swapInUse_, memory)) return std::nullopt;
        line = readStatLine(statFile.get());
        if (!line || line->kernelThread) return std::nullopt;
        name_.emplace(line->name);
        ProcessUsage usage = line->usage;
        usage.footprint = memory.footprint;
        if (keepFiles_) keep(pid, std::move(statFile), std::move(memoryFile), usage.startTime);
        return usage;
    }
    kernelThread = true;
    name_.emplace(line->name);
    const ProcessUsage usage = line->usage;
    // What is kept is its `schedstat`, opened after `stat` was read: the next reading reads `stat`
    // once more, after `schedstat`, and drops the files unless it shows the same start time.
    if (keepFiles_ && (keptLow_ < budget_.low || keptHigh_ < budget_.high))
        keepKernelThread(pid, openProcessFile(pid, "schedstat"), usage);
    return usage;
}

void LinuxProcessTable::keepKernelThread(std::int32_t pid, FileDescriptor schedstat, const ProcessUsage& usage) {
    if (!schedstat.valid()) return;
    if (KeptFiles* files = keep(pid, std::move(schedstat), {}, usage.startTime)) {
        files->kernelThread = true;
        files->usage = usage;
        files->name = *name_;
    }
}

std::optional<ProcessUsage> LinuxProcessTable::readAfreshWithMemory(std::int32_t pid, bool& kernelThread) {
    // The memory file is opened first and read last: it belongs to whichever process had the pid
    // when it was opened, and reading it fails once that process is gone. So when it still reads
    // after `stat` (and a kernel thread's `schedstat`), which were opened later, that process was
    // alive all along and they are its own.
    FileDescriptor memoryFile = openProcessFile(pid, swapInUse_ ? "status" : "statm");
    if (!memoryFile.valid()) return std::nullopt;
    FileDescriptor statFile = openProcessFile(pid, "stat");
    if (!statFile.valid()) return std::nullopt;
    auto line = readStatLine(statFile.get());
    if (!line) return std::nullopt;
    // The line's name lies in the read buffer, which the memory file's read below takes over.
    name_.emplace(line->name);
    ProcessUsage usage = line->usage;
    // A kernel thread has no memory of its own: what is kept is its `schedstat`.
    FileDescriptor schedstatFile;
    if (line->kernelThread && keepFiles_ && (keptLow_ < budget_.low || keptHigh_ < budget_.high))
        schedstatFile = openProcessFile(pid, "schedstat");
    auto text = reader_.readFrom(memoryFile.get(), KernelFileKind::generatedWhole);
    if (!text) return std::nullopt;
    if (line->kernelThread) {
        kernelThread = true;
        // Its run time is not known to go with this reading (it was read after it), so the next
        // reading reads `stat` once more, after `schedstat`.
        keepKernelThread(pid, std::move(schedstatFile), usage);
        return usage;
    }
    if (!parseMemoryFile(*text, swapInUse_, usage)) return std::nullopt;
    if (keepFiles_) keep(pid, std::move(statFile), std::move(memoryFile), usage.startTime);
    return usage;
}

LinuxProcessTable::KeptFiles* LinuxProcessTable::keep(std::int32_t pid, FileDescriptor stat, FileDescriptor memory,
                                                      std::uint64_t startTime) {
    KeptFiles files;
    files.memoryIsStatus = swapInUse_;
    files.startTime = startTime;
    files.listing = listing_;
    if (!takeIntoBudget(stat, files.highCount)) return nullptr;
    files.stat = std::move(stat);
    if (memory.valid() && !takeIntoBudget(memory, files.highCount)) {
        // No room for the second: the first goes back too.
        (files.highCount > 0 ? keptHigh_ : keptLow_) -= 1;
        return nullptr;
    }
    files.memory = std::move(memory);
    return &kept_.insert_or_assign(pid, std::move(files)).first->second;
}

bool LinuxProcessTable::takeIntoBudget(FileDescriptor& file, std::uint32_t& highCount) {
    if (keptHigh_ < budget_.high) {
        int moved = ::fcntl(file.get(), F_DUPFD_CLOEXEC, FD_SETSIZE);
        if (moved >= 0) {
            file.reset(moved);
            ++keptHigh_;
            ++highCount;
            return true;
        }
    }
    if (keptLow_ < budget_.low && file.get() < FD_SETSIZE) {
        ++keptLow_;
        return true;
    }
    return false;
}

void LinuxProcessTable::forget(std::unordered_map<std::int32_t, KeptFiles>::iterator files) {
    const std::size_t count = files->second.count();
    keptHigh_ -= files->second.highCount;
    keptLow_ -= count - files->second.highCount;
    kept_.erase(files);
}

std::string LinuxProcessTable::shortName(std::int32_t pid) {
    // The name came with the usage just read; another pid's is read from its own `stat`.
    if (pid == usagePid_ && name_) return *name_;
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
