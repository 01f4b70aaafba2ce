/*
 * Reads kernel text files into a reusable buffer, cuts that text into lines and fields without
 * copying, and resolves symbolic links. The views returned by the reads point into the buffer, and
 * those cut from them do too, so the next read through the same buffer invalidates them all. A
 * kept file holds its descriptor between reads to save opening the path again.
 */
#include "Vexa/Platform/Linux/KernelFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Vexa/Platform/Linux/FileDescriptor.h"

namespace vexa {

std::optional<std::string_view> KernelFileBuffer::read(const char* path, KernelFileKind kind) {
    return readAt(AT_FDCWD, path, kind);
}

std::optional<std::string_view> KernelFileBuffer::readAt(int folder, const char* name, KernelFileKind kind) {
    FileDescriptor file = FileDescriptor::openAt(folder, name, O_RDONLY);
    if (!file.valid()) return std::nullopt;
    return readFrom(file.get(), kind);
}

std::optional<std::string_view> KernelFileBuffer::readFrom(int fd, KernelFileKind kind) {
    std::size_t length = 0;
    for (;;) {
        // The buffer doubles only when full and does not shrink here, so later reads profit from
        // the size already reached.
        if (length == storage_.size()) storage_.resize(storage_.size() * 2);
        // Positioned reads: a kept descriptor starts at 0 every time without a seek.
        ssize_t n = ::pread(fd, storage_.data() + length, storage_.size() - length, static_cast<off_t>(length));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        // Taken before `length` grows, so it is the room that this read was offered.
        const std::size_t asked = storage_.size() - length;
        const auto got = static_cast<std::size_t>(n);
        length += got;
        // Room left over means the text came whole, which saves the read that would return 0. A
        // buffer filled to the brim may have cut the text off, so the loop goes on.
        if (kind == KernelFileKind::generatedWhole && length < storage_.size()) break;
        // The kernel's buffer is a page of at least 4 KiB.
        if (kind == KernelFileKind::shortLines && got + shortLineBytes <= std::min<std::size_t>(asked, 4096)) break;
    }
    return std::string_view(storage_.data(), length);
}

std::optional<std::string_view> KeptKernelFile::read(KernelFileBuffer& buffer, KernelFileKind kind) {
    const bool wasOpen = file_.valid();
    if (!wasOpen) file_ = FileDescriptor::open(path_.c_str(), O_RDONLY);
    if (!file_.valid()) return std::nullopt;
    if (auto text = buffer.readFrom(file_.get(), kind)) return text;
    // Closing after a failure also ensures that the next call opens the path again.
    file_.reset();
    // A descriptor kept from before may be all that failed: the path gets one fresh try.
    if (!wasOpen) return std::nullopt;
    file_ = FileDescriptor::open(path_.c_str(), O_RDONLY);
    if (!file_.valid()) return std::nullopt;
    auto text = buffer.readFrom(file_.get(), kind);
    if (!text) file_.reset();
    return text;
}

namespace kernel_text {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b". The view moves past each
// line, so callers loop until false.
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

// A newline is not a blank here and would become part of a field, so split the text into lines
// first. On false, `field` keeps its old value.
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

// When the text runs out early, the fields before the gap are already overwritten and the rest
// keep their old values.
bool nextFields(std::string_view& text, std::span<std::string_view> fields) {
    for (std::string_view& field : fields) {
        if (!nextField(text, field)) return false;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

std::string_view trimTrailing(std::string_view text) {
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace kernel_text

std::optional<std::string> readLink(const char* path) { return readLinkAt(AT_FDCWD, path); }

std::optional<std::string> readLinkAt(int folder, const char* name) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t count = ::readlinkat(folder, name, target.data(), target.size());
        if (count < 0) return std::nullopt;
        // readlinkat cuts long targets silently and adds no terminator, so only a count below the
        // size proves the target whole. One of exactly 256 bytes takes a second round with 512.
        if (static_cast<std::size_t>(count) < target.size()) {
            target.resize(static_cast<std::size_t>(count));
            return target;
        }
        // The size doubles from 256 up to 65536; a target that fills even that gives none, which
        // bounds the loop.
        if (target.size() >= 65536) return std::nullopt;
        target.resize(target.size() * 2);
    }
}

}  // namespace vexa
