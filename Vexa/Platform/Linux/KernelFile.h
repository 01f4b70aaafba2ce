#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

/// How the kernel hands a file over. Record files (/proc/self/mountinfo, /proc/net/dev, …) come
/// in pieces: a read may stop short of the buffer's end long before the file ends. Files made in
/// one piece (sysfs attributes, /proc/<pid>/stat, status, comm, cmdline) arrive whole, so a read
/// that leaves room in the buffer has reached the end and the closing empty read can be skipped.
enum class KernelFileKind { records, generatedWhole };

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

private:
    std::vector<char> storage_;
};

/// Small parsing helpers shared by the Linux sources; they never throw and never allocate.
namespace kernel_text {

/// Splits off the next line (without its newline) and advances `text` past it.
bool nextLine(std::string_view& text, std::string_view& line);
/// Splits off the next field separated by blanks (spaces or tabs) and advances `text` past it.
bool nextField(std::string_view& text, std::string_view& field);
/// Drops leading and trailing blanks.
std::string_view trim(std::string_view text);
/// A whole field as an unsigned decimal (or, with base 16, hexadecimal) number.
std::optional<std::uint64_t> parseUnsigned(std::string_view field, int base = 10);
/// A whole field as a decimal floating-point number.
std::optional<double> parseDouble(std::string_view field);

}  // namespace kernel_text

/// The text without trailing blanks and newlines.
std::string_view trimTrailing(std::string_view text);
/// A whole decimal integer (an optional sign, digits, then nothing but trailing blanks).
std::optional<std::int64_t> parseInteger(std::string_view text);
/// The target of a symbolic link; none when it is not one or cannot be read.
std::optional<std::string> readLink(const char* path);
/// The root folder as a prefix for absolute paths: "" for "/", else the folder without a
/// trailing slash.
std::string rootPrefix(const std::string& root);

}  // namespace vexa
