#pragma once

#include <string>

namespace vexa {

/// Notices changes of the mount table. The kernel marks an open mount-table file with an
/// exceptional condition (POLLPRI) each time something is mounted or unmounted, so nothing has
/// to be read; a poll both reports and acknowledges the change.
class MountTableWatch {
public:
    /// Opens `path` (a process's "mountinfo"); without it the watch is invalid and never reports.
    explicit MountTableWatch(const std::string& path = "/proc/self/mountinfo");
    ~MountTableWatch();
    MountTableWatch(const MountTableWatch&) = delete;
    MountTableWatch& operator=(const MountTableWatch&) = delete;

    bool valid() const { return fd_ >= 0; }
    /// The descriptor to wait on for an exceptional condition; -1 when invalid.
    int fd() const { return fd_; }
    /// Whether the table changed since the watch was opened or last asked; does not wait.
    bool takeChange();

private:
    int fd_ = -1;
};

}  // namespace vexa
