#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Vexa/Platform/Linux/FileDescriptor.h"

namespace vexa {

/// How the kernel hands a file over. Record files (/proc/self/mountinfo, /proc/net/dev, …) come
/// in pieces: a read may stop short of the buffer's end long before the file ends. Files made in
/// one piece (sysfs attributes, /proc/meminfo, /proc/pressure/*, /proc/<pid>/stat, status, comm,
/// cmdline) arrive whole, so a read
/// that leaves room in the buffer has reached the end and the closing empty read can be skipped.
/// Record files whose records are single short lines (/proc/net/dev, one interface a line: well
/// under `shortLineBytes` each; not /proc/diskstats, whose record of a disk holds a line for each
/// of its partitions) stop short of the buffer's end only where the next line would not fit
/// the kernel's own buffer of a page (4 KiB or more): a read that returns so little that a
/// line would still have fitted both buffers has reached the end too.
enum class KernelFileKind { records, shortLines, generatedWhole };

/// The longest line of a `shortLines` file.
inline constexpr std::size_t shortLineBytes = 1024;

/// A reusable buffer for whole-file reads of /proc and /sys files: open, read until the end,
/// close. The buffer only grows, so a steady sampler allocates nothing after its first reads.
class KernelFileBuffer {
public:
    explicit KernelFileBuffer(std::size_t initialCapacity = 4096) : storage_(initialCapacity) {}

    /// The file's whole text, valid until the next read; none when it cannot be opened or read.
    std::optional<std::string_view> read(const char* path, KernelFileKind kind = KernelFileKind::records);
    std::optional<std::string_view> read(const std::string& path, KernelFileKind kind = KernelFileKind::records) {
        return read(path.c_str(), kind);
    }
    /// The same for a file named relative to an open folder descriptor.
    std::optional<std::string_view> readAt(int folder, const char* name, KernelFileKind kind = KernelFileKind::records);
    /// The whole text of an open file, read from its start; none when the read fails.
    std::optional<std::string_view> readFrom(int fd, KernelFileKind kind = KernelFileKind::records);

private:
    std::vector<char> storage_;
};

/// A /proc or /sys file that a sampler reads at every tick. The descriptor stays open and each
/// read starts again at offset 0, where the kernel makes the text afresh: a tick spends one read
/// instead of a path lookup, an open, the reads and a close. A read that fails (the device or
/// interface behind a sysfs file went away) closes the descriptor and opens the path once more,
/// so a file that came back is found and one that is gone reads as missing.
class KeptKernelFile {
public:
    explicit KeptKernelFile(std::string path = {}) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    /// The file's whole text in `buffer`, valid until the buffer's next read; none when the file
    /// cannot be opened or read.
    std::optional<std::string_view> read(KernelFileBuffer& buffer, KernelFileKind kind = KernelFileKind::records);

private:
    std::string path_;
    FileDescriptor file_;
};

/// Small parsing helpers shared by the Linux sources; they never throw and never allocate.
namespace kernel_text {

/// Splits off the next line (without its newline) and advances `text` past it.
bool nextLine(std::string_view& text, std::string_view& line);
/// Splits off the next field separated by blanks (spaces or tabs) and advances `text` past it.
bool nextField(std::string_view& text, std::string_view& field);
/// Splits off as many fields as `fields` holds and advances `text` past them; false when the text
/// has fewer.
bool nextFields(std::string_view& text, std::span<std::string_view> fields);
/// Drops leading and trailing blanks and newlines.
std::string_view trim(std::string_view text);
/// Drops trailing blanks and line ends: the value of a sysfs attribute.
std::string_view trimTrailing(std::string_view text);

/// The whole field as a number of type T: digits in `base` (integers) or a decimal number
/// (floating point), with a leading '-' only where T is signed, and nothing else before or
/// after. Read the same in every locale. None when the field is empty, holds anything more, or
/// the value does not fit T.
template <typename T>
std::optional<T> parseNumber(std::string_view field, int base = 10) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    T value{};
    const char* end = field.data() + field.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<T>) {
        result = std::from_chars(field.data(), end, value);
    } else {
        result = std::from_chars(field.data(), end, value, base);
    }
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

}  // namespace kernel_text

/// The target of a symbolic link; none when it is not one or cannot be read.
std::optional<std::string> readLink(const char* path);
/// The same for a link named relative to an open folder descriptor.
std::optional<std::string> readLinkAt(int folder, const char* name);

}  // namespace vexa
