#pragma once

#include <string>

#include "Vexa/Platform/Linux/FileDescriptor.h"

namespace vexa {

/// Notices changes of the mount table. The kernel marks an open mount-table file with an
/// exceptional condition (POLLPRI) each time something is mounted or unmounted, so nothing has
/// to be read; a poll both reports and acknowledges the change.
class MountTableWatch {
public:
    /// Opens `path` (a process's "mountinfo"); without it the watch is invalid and never reports.
    explicit MountTableWatch(const std::string& path = "/proc/self/mountinfo");

    bool valid() const { return file_.valid(); }
    /// The descriptor to wait on for an exceptional condition; -1 when invalid.
    int fd() const { return file_.get(); }
    /// Whether the table changed since the watch was opened or last asked; does not wait.
    bool takeChange();

private:
    FileDescriptor file_;
};

}  // namespace vexa
