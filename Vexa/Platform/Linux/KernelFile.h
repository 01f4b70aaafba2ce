#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

/// A reusable buffer for whole-file reads of /proc and /sys files: open, read until the end,
/// close. The buffer only grows, so a steady sampler allocates nothing after its first reads.
class KernelFileBuffer {
public:
    explicit KernelFileBuffer(std::size_t initialCapacity = 4096) : storage_(initialCapacity) {}

    /// The file's whole text, valid until the next read; none when it cannot be opened or read.
    std::optional<std::string_view> read(const std::string& path);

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

}  // namespace vexa
