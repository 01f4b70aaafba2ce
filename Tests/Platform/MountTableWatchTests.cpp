#include "Vexa/Platform/Linux/MountTableWatch.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexa {
namespace {

TEST(MountTableWatch, AMissingFileGivesAWatchThatNeverReports) {
    MountTableWatch watch("/nonexistent/mountinfo");
    EXPECT_FALSE(watch.valid());
    EXPECT_FALSE(watch.takeChange());
}

TEST(MountTableWatch, AFreshWatchOnTheRealTableReportsNothing) {
    MountTableWatch watch;
    ASSERT_TRUE(watch.valid());
    EXPECT_FALSE(watch.takeChange());
}

// Mounting needs a mount namespace of our own, so the real table is changed in a child process
// that unshares one; the machine's own mounts are never touched.
TEST(MountTableWatch, ReportsEachMountAndUnmountOnceOnTheRealTable) {
    enum : int { ok = 0, skipped = 77 };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(skipped);
        char dir[] = "/tmp/meridune-mount-XXXXXX";
        if (!mkdtemp(dir)) _exit(skipped);
        int step = 1;
        MountTableWatch watch;
        if (watch.takeChange()) _exit(step);
        ++step;
        if (mount("meridune", dir, "tmpfs", 0, nullptr) != 0) {
            rmdir(dir);
            _exit(skipped);
        }
        if (!watch.takeChange()) _exit(step);
        ++step;
        if (watch.takeChange()) _exit(step);  // acknowledged by the first look
        ++step;
        umount(dir);
        rmdir(dir);
        if (!watch.takeChange()) _exit(step);
        _exit(ok);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == skipped) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), ok) << "failed at step " << WEXITSTATUS(status);
}

}  // namespace
}  // namespace vexa
