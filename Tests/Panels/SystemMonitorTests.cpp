/*
 * Checks that SystemMonitor finds an installed monitor and starts it by its identifier, using a
 * fake workspace whose installed entries the test adds step by step.
 */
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
    // An installed application that is no system monitor must not be found.
    EXPECT_FALSE(SystemMonitor::find(workspace));

    workspace.installed["xfce4-taskmanager"] = "/usr/share/applications/xfce4-taskmanager.desktop";
    workspace.installed["org.gnome.SystemMonitor"] = "/usr/share/applications/org.gnome.SystemMonitor.desktop";
    // Both monitors are installed now, and this one is expected although it was added last.
    EXPECT_EQ(SystemMonitor::find(workspace), "org.gnome.SystemMonitor");
    EXPECT_TRUE(SystemMonitor::open(workspace, "org.gnome.SystemMonitor"));
    // Launched with nothing to open: a monitor whose command takes a URL gets none.
    EXPECT_EQ(workspace.opened, (std::vector<FakeWorkspace::Opened>{{"", "org.gnome.SystemMonitor"}}));
}
