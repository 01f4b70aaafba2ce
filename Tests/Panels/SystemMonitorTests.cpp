#include <gtest/gtest.h>

#include "Tests/Support/FakeWorkspace.h"
#include "Vexa/Panels/SystemMonitor.h"

using namespace vexa;
using vexa::testing::FakeWorkspace;

TEST(SystemMonitor, FindsTheFirstInstalledMonitorAndStartsIt) {
    FakeWorkspace workspace;
    EXPECT_FALSE(SystemMonitor::find(workspace));
    EXPECT_FALSE(SystemMonitor::open(workspace, "xfce4-taskmanager"));
    EXPECT_TRUE(workspace.opened.empty());

    workspace.installed["firefox-esr"] = "/usr/share/applications/firefox-esr.desktop";
    EXPECT_FALSE(SystemMonitor::find(workspace));

    workspace.installed["xfce4-taskmanager"] = "/usr/share/applications/xfce4-taskmanager.desktop";
    workspace.installed["org.gnome.SystemMonitor"] = "/home/me/.local/share/applications/My Monitor.desktop";
    EXPECT_EQ(SystemMonitor::find(workspace), "org.gnome.SystemMonitor");
    EXPECT_TRUE(SystemMonitor::open(workspace, "org.gnome.SystemMonitor"));
    EXPECT_EQ(workspace.opened,
              (std::vector<FakeWorkspace::Opened>{
                  {"file:///home/me/.local/share/applications/My%20Monitor.desktop", "org.gnome.SystemMonitor"}}));
}

TEST(SystemMonitor, FileURLEncodesWhatAURLCannotHold) {
    EXPECT_EQ(SystemMonitor::fileURL("/usr/share/a-b_c.d~e"), "file:///usr/share/a-b_c.d~e");
    EXPECT_EQ(SystemMonitor::fileURL("/tmp/50% #1?"), "file:///tmp/50%25%20%231%3F");
    EXPECT_EQ(SystemMonitor::fileURL("/tmp/\xc3\xa9"), "file:///tmp/%C3%A9");
}
