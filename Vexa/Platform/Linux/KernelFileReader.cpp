/*
 * Reads a whole file into one reused buffer and offers small parsing helpers for text of that
 * kind. The reader returns a view into its buffer rather than a copy, so a caller must finish with
 * one file's text, or copy it, before reading the next.
 */
#include "Vexa/Platform/Linux/KernelFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace vexa {

std::optional<std::string_view> KernelFileReader::read(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::size_t length = 0;
    bool failed = false;
    for (;;) {
        ssize_t count = ::read(fd, buffer_.data() + length, buffer_.size() - length);
        if (count < 0) {
            if (errno == EINTR) continue;
            // Text gathered before the error is dropped, since half a file could pass for a whole
            // one.
            failed = true;
            break;
        }
        if (count == 0) break;
        length += static_cast<std::size_t>(count);
        // procfs and sysfs hand over a whole small file in one read; a read that left room
        // means the end was reached, which saves the second call that would return 0.
        if (length < buffer_.size()) break;
        // A full buffer does not show whether more follows: a file of exactly 4096 bytes grows the
        // buffer to 8192 and ends at the next read, which returns 0.
        buffer_.resize(buffer_.size() * 2);
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return std::string_view(buffer_.data(), length);
}

std::string_view trimTrailing(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = trimTrailing(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::string> readLink(const char* path) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t count = ::readlink(path, target.data(), target.size());
        if (count < 0) return std::nullopt;
        // readlink cuts a long target without an error, so a count equal to the size may be
        // incomplete. A 300-byte target fills the first 256 bytes and is read again with 512.
        if (static_cast<std::size_t>(count) < target.size()) {
            target.resize(static_cast<std::size_t>(count));
            return target;
        }
        if (target.size() >= 65536) return std::nullopt;
        target.resize(target.size() * 2);
    }
}

std::string rootPrefix(const std::string& root) {
    std::string prefix = root;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    return prefix;
}

}  // namespace vexa
