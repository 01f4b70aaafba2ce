#include "Vexa/Platform/Linux/KernelFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>

namespace vexa {

std::optional<std::string_view> KernelFileBuffer::read(const char* path, KernelFileKind kind) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::size_t length = 0;
    for (;;) {
        if (length == storage_.size()) storage_.resize(storage_.size() * 2);
        ssize_t n = ::read(fd, storage_.data() + length, storage_.size() - length);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
        if (kind == KernelFileKind::generatedWhole && length < storage_.size()) break;
    }
    ::close(fd);
    return std::string_view(storage_.data(), length);
}

namespace kernel_text {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool nextLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) return false;
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        line = text;
        text = {};
    } else {
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    return true;
}

bool nextField(std::string_view& text, std::string_view& field) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    if (start == text.size()) {
        text = {};
        return false;
    }
    std::size_t end = start;
    while (end < text.size() && !isBlank(text[end])) ++end;
    field = text.substr(start, end - start);
    text.remove_prefix(end);
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view field, int base) {
    std::uint64_t value = 0;
    const char* end = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(field.data(), end, value, base);
    if (field.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<double> parseDouble(std::string_view field) {
    double value = 0;
    const char* end = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(field.data(), end, value);
    if (field.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace kernel_text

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
