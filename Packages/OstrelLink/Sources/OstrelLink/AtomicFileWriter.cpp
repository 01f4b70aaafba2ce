#include "OstrelLink/AtomicFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace ostrellink {

namespace fs = std::filesystem;

namespace {

// A random (version 4) UUID in upper-case text, so that two writers of one destination, in one
// process or in two, never pick the same temporary name.
std::string randomUUIDText() {
    thread_local std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = source();
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

void removeIgnoringErrors(const fs::path& path) { ::unlink(path.c_str()); }

// Writes every byte to a file this call creates; the file is removed again on any failure.
void writeNewFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Nothing of ours exists when the create fails; an existing file of that name is another
    // writer's and stays.
    if (fd < 0) throw LinkError::posix(errno, "could not create " + path.string());

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            removeIgnoringErrors(path);
            throw LinkError::posix(error, "could not write " + path.string());
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        removeIgnoringErrors(path);
        throw LinkError::posix(error, "could not write " + path.string());
    }
}

}  // namespace

namespace AtomicFileWriter {

void writeBytes(std::string_view bytes, const fs::path& destination) {
    const fs::path folder = destination.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) throw LinkError::posix(error.value(), "could not create the folder " + folder.string());
    }

    const fs::path temporary = folder / (".ostrellink-" + randomUUIDText() + ".tmp");
    writeNewFile(temporary, bytes);

    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        removeIgnoringErrors(temporary);
        throw LinkError::posix(error, "could not replace " + destination.string());
    }
    // The temporary name is gone after a rename; the removal is only a safeguard.
    removeIgnoringErrors(temporary);
}

}  // namespace AtomicFileWriter

}  // namespace ostrellink
