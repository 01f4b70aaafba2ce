#pragma once

#include <utility>

namespace vexa {

/// An open file descriptor, closed when dropped. Moves, never copies, so exactly one owner
/// closes it.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    /// open(2) of `path`, relative to the folder descriptor `folder` (AT_FDCWD for the working
    /// folder), always close-on-exec; invalid when it fails, with errno set.
    static FileDescriptor openAt(int folder, const char* path, int flags);
    static FileDescriptor open(const char* path, int flags);

    bool valid() const { return fd_ >= 0; }
    /// The descriptor, still owned; -1 when invalid.
    int get() const { return fd_; }
    /// Closes the descriptor held and takes `fd` instead.
    void reset(int fd = -1);
    /// Gives up the descriptor without closing it; -1 when invalid.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

}  // namespace vexa
