// The panel's ink against a real X server: a virtual one, with this test program started again on
// it, since the ink is read through Qt's xcb connection. A second X client plays the panel: a dock
// window filled with one colour, directly under the root or inside frames as window managers put
// it, and a tray that advertises its own text colour.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <xcb/xcb.h>

#include "Tests/Support/PanelClient.h"
#include "Tests/Support/XvfbChild.h"
#include "Vexa/Platform/Qt/PanelInk.h"

using namespace vexa;

namespace {

using vexa::testing::PanelClient;
using vexa::testing::spinUntil;

constexpr char childVariable[] = "MERIDUNE_PANELINK_CHILD";
constexpr std::uint32_t lightPanel = 0xf6f5f4, darkPanel = 0x2b2b2b;

const char* named(TrayInk ink) { return ink == TrayInk::light ? "light" : "dark"; }

void findsTheDockWhereverTheWindowManagerPutIt() {
    // The tray asks for the opposite of what the panel needs, as a tray left with a dark theme's
    // colours after the panel turned light does: the panel's pixels win where they can be read.
    for (int levels : {0, 1, 2}) {
        for (std::uint32_t colour : {lightPanel, darkPanel}) {
            PanelClient panel;
            const TrayInk wanted = colour == lightPanel ? TrayInk::dark : TrayInk::light;
            panel.trayAdvertising(colour == lightPanel ? 0xeeeeee : 0x111111);
            panel.dock(levels, colour);
            PanelInk ink;
            EXPECT_EQ(ink.dockInk(), wanted) << "a dock " << levels << " windows below the root, panel #" << std::hex
                                             << colour << ": " << named(ink.dockInk()) << " ink";
        }
    }
}

void followsAPanelThatRepaintsUnannounced() {
    PanelClient panel;
    const xcb_window_t dock = panel.dock(1, lightPanel);
    // An icon of ours inside the panel's tray.
    const xcb_window_t icon = panel.window(dock, 300, 4, 60, 22, 0x000000);
    panel.sync();
    PanelInk ink;
    ASSERT_EQ(ink.dockInk(), TrayInk::dark);
    ASSERT_EQ(ink.inkAround(icon), TrayInk::dark);
    TrayInk around = TrayInk::dark;
    Observation observed = ink.observe([&] { around = ink.inkAround(icon); });
    Observation looking = ink.keepLooking();
    for (std::uint32_t colour : {darkPanel, lightPanel, darkPanel}) {
        const TrayInk wanted = colour == lightPanel ? TrayInk::dark : TrayInk::light;
        panel.repaint(dock, colour);
        // A few looks at most: the deadline is generous for a busy machine.
        EXPECT_TRUE(
            spinUntil([&] { return ink.dockInk() == wanted && around == wanted; }, 6 * PanelInk::lookMilliseconds))
            << "panel #" << std::hex << colour << ": the dock's ink stayed " << named(ink.dockInk()) << ", the icon's "
            << named(around);
    }
}

/// Runs `body` in a copy of this program on a fresh virtual X server; skipped without Xvfb.
void underXvfb(const char* testName, void (*body)()) {
    vexa::testing::underXvfb(testName, body, childVariable, "640x240x24",
                             {"DBUS_SESSION_BUS_ADDRESS", "GTK_THEME", trayInkVariable}, 90000);
}

}  // namespace

TEST(PanelInk, FindsTheDockUnderTheRootOrInAFrameAndItsPixelsWinOverTheTraysColours) {
    underXvfb("PanelInk.FindsTheDockUnderTheRootOrInAFrameAndItsPixelsWinOverTheTraysColours",
              findsTheDockWhereverTheWindowManagerPutIt);
}

TEST(PanelInk, FollowsAPanelThatRepaintsWithoutAnEventWhileAnItemIsShown) {
    underXvfb("PanelInk.FollowsAPanelThatRepaintsWithoutAnEventWhileAnItemIsShown",
              followsAPanelThatRepaintsUnannounced);
}
