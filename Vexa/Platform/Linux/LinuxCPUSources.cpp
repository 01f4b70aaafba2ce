#include "Vexa/Platform/Linux/LinuxCPUSources.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "Vexa/Platform/Linux/KernelFile.h"

namespace vexa {

using namespace kernel_text;

namespace {

constexpr std::size_t initialBufferSize = 16 * 1024;
// proc/stat of a machine with thousands of processors and interrupts stays far below this.
constexpr std::size_t maximumBufferSize = 16 * 1024 * 1024;
// The kernel supports at most 8192 processors; anything far beyond is not a processor number.
constexpr std::int64_t maximumProcessorNumber = 65535;

bool startsWithCPU(const char* p, const char* end) { return end - p >= 3 && std::memcmp(p, "cpu", 3) == 0; }

// Whether the text holds every cpu line: another line has begun after them.
bool cpuLinesEnded(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end) {
        if (end - p < 3) return std::memcmp(p, "cpu", static_cast<std::size_t>(end - p)) != 0;
        if (!startsWithCPU(p, end)) return true;
        const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (newline == nullptr) return false;
        p = static_cast<const char*>(newline) + 1;
    }
    return false;
}

}  // namespace

LinuxProcessorLoadSource::LinuxProcessorLoadSource(const RootFolder& root)
    : path_(root.path("/proc/stat")), buffer_(initialBufferSize) {}

bool LinuxProcessorLoadSource::readCPULines(std::size_t& length) {
    if (!file_.valid()) {
        file_ = FileDescriptor::open(path_.c_str(), O_RDONLY);
        if (!file_.valid()) return false;
    }
    std::size_t filled = 0;
    while (true) {
        ssize_t n = ::pread(file_.get(), buffer_.data() + filled, buffer_.size() - filled, static_cast<off_t>(filled));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Opened again on the next read, in case the descriptor itself went bad.
            file_.reset();
            return false;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
        if (cpuLinesEnded(buffer_.data(), buffer_.data() + filled)) break;
        if (filled == buffer_.size()) {
            if (buffer_.size() >= maximumBufferSize) return false;
            buffer_.resize(buffer_.size() * 2);
        }
    }
    length = filled;
    return true;
}

bool LinuxProcessorLoadSource::read(ProcessorLoadInfo& info) {
    std::size_t length = 0;
    if (!readCPULines(length)) return false;

    info.words.clear();
    info.processorNumbers.clear();
    std::string_view rest(buffer_.data(), length), line, name, text;
    while (rest.starts_with("cpu") && nextLine(rest, line)) {
        if (!nextField(line, name) || name == "cpu") continue;  // the all-processor total

        auto number = parseNumber<std::uint64_t>(name.substr(3));
        if (!number || *number > maximumProcessorNumber) return false;
        // user nice system idle iowait irq softirq steal guest guest_nice; older kernels stop early,
        // and counters a newer kernel appends are read past, as they have been added before.
        std::uint64_t field[10] = {};
        int fields = 0;
        while (nextField(line, text)) {
            auto value = parseNumber<std::uint64_t>(text);
            if (!value) return false;
            if (fields < 10) field[fields] = *value;
            ++fields;
        }
        if (fields < 4) return false;

        std::size_t index = static_cast<std::size_t>(*number);
        if (index >= highest_.size()) highest_.resize(index + 1);
        Summed& high = highest_[index];
        // Sums of 64-bit counters of ticks at 100 Hz cannot overflow in the life of a machine.
        high.user = std::max(high.user, field[0]);
        high.nice = std::max(high.nice, field[1]);
        high.system = std::max(high.system, field[2] + field[5] + field[6]);
        high.idle = std::max(high.idle, field[3] + field[4]);
        info.words.push_back(static_cast<std::uint32_t>(high.user));
        info.words.push_back(static_cast<std::uint32_t>(high.system));
        info.words.push_back(static_cast<std::uint32_t>(high.idle));
        info.words.push_back(static_cast<std::uint32_t>(high.nice));
        info.processorNumbers.push_back(static_cast<std::int32_t>(*number));
    }
    info.processorCount = static_cast<std::uint32_t>(info.processorNumbers.size());
    return info.processorCount > 0;
}

int LinuxLoadAverageSource::read(std::array<double, 3>& averages) { return ::getloadavg(averages.data(), 3); }

std::optional<std::vector<std::int32_t>> parseProcessorList(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::vector<std::int32_t> numbers;
    if (text.empty()) return numbers;
    for (;;) {
        std::size_t comma = text.find(',');
        std::string_view range = text.substr(0, comma);
        std::size_t dash = range.find('-');
        auto first = parseNumber<std::uint64_t>(range.substr(0, dash));
        auto last = dash == std::string_view::npos ? first : parseNumber<std::uint64_t>(range.substr(dash + 1));
        if (!first || !last || *first > *last || *last > maximumProcessorNumber) return std::nullopt;
        // The kernel lists each processor once; repeated ranges past one entry per possible
        // processor would only cost time and memory.
        if (numbers.size() + (*last - *first + 1) > static_cast<std::uint64_t>(maximumProcessorNumber) + 1) {
            return std::nullopt;
        }
        for (std::uint64_t n = *first; n <= *last; ++n) numbers.push_back(static_cast<std::int32_t>(n));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return numbers;
}

LinuxCPUTopologySource::LinuxCPUTopologySource(RootFolder root) : root_(std::move(root)) {}

std::optional<std::vector<std::optional<RegistryProperties>>> LinuxCPUTopologySource::processorEntries() {
    KernelFileBuffer buffer;
    auto readList = [&](std::string_view path) -> std::optional<std::string> {
        auto text = buffer.read(root_.path(path));
        if (!text) return std::nullopt;
        return std::string(*text);
    };
    auto performance = readList("/sys/devices/cpu_core/cpus");
    auto efficiency = readList("/sys/devices/cpu_atom/cpus");
    if (!performance && !efficiency) return std::nullopt;

    std::map<std::int32_t, std::string> types;
    auto add = [&](const std::optional<std::string>& list, const char* type) {
        if (!list) return;
        // A list that does not parse contributes no entries rather than guessed ones.
        if (auto numbers = parseProcessorList(*list)) {
            for (std::int32_t n : *numbers) types[n] = type;
        }
    };
    add(performance, "P");
    add(efficiency, "E");

    std::vector<std::optional<RegistryProperties>> entries;
    entries.reserve(types.size());
    for (const auto& [number, type] : types) {
        entries.push_back(RegistryProperties{{"logical-cpu-id", std::int64_t{number}}, {"cluster-type", type}});
    }
    return entries;
}

}  // namespace vexa
