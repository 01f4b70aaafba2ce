#include "OstrelLink/LinkLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ostrellink {
namespace {

TEST(LinkLog, WithoutAJournalEveryLineGoesToStandardError) {
    struct stat info {};
    if (::stat("/run/systemd/journal/socket", &info) == 0) GTEST_SKIP() << "a journal runs on this machine";
    // The journal library answers success when there is no journal, having dropped the entry.
    ::testing::internal::CaptureStderr();
    LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error, "Container unavailable: not a folder");
    LinkLog::write(LinkLog::inboxCategory, LinkLog::Level::info, "Rate limited commands: 5");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zer.ozidedezizad.oded [link] error: Container unavailable: not a folder\n"
              "zer.ozidedezizad.oded [inbox] info: Rate limited commands: 5\n");
}

}  // namespace
}  // namespace ostrellink
