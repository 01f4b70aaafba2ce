#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

/// Reads small kernel files (/proc, /sys) whole into one buffer that is reused from read to
/// read, so a sampling pass allocates nothing once the buffer has grown to the largest file.
class KernelFileReader {
public:
    /// The file's contents, valid until the next read; none when it cannot be opened or read.
    std::optional<std::string_view> read(const char* path);
    std::optional<std::string_view> read(const std::string& path) { return read(path.c_str()); }

private:
    std::vector<char> buffer_ = std::vector<char>(4096);
};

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
