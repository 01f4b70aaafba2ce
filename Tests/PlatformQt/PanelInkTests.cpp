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

#include "Tests/Support/XvfbChild.h"
#include "Vexa/Platform/Qt/PanelInk.h"

using namespace vexa;

namespace {

using vexa::testing::spinUntil;

constexpr char childVariable[] = "MERIDUNE_PANELINK_CHILD";
constexpr std::uint32_t lightPanel = 0xf6f5f4, darkPanel = 0x2b2b2b;

/// Another program on the display, drawing a panel.
class PanelClient {
public:
    PanelClient() : c_(xcb_connect(nullptr, nullptr)) { screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data; }
    ~PanelClient() { xcb_disconnect(c_); }

    /// A mapped window filled with `colour`, inside `parent`.
    xcb_window_t window(xcb_window_t parent, int x, int y, int width, int height, std::uint32_t colour) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {colour};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, std::int16_t(x), std::int16_t(y), std::uint16_t(width),
                          std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c_, w);
        return w;
    }

    /// The panel: a dock `levels` windows below the root (0: directly under it; 1: in a frame; 2: in
    /// a frame's child), with the state a window manager keeps on the windows it manages.
    xcb_window_t dock(int levels, std::uint32_t colour) {
        xcb_window_t parent = screen_->root;
        for (int i = 0; i < levels; ++i) parent = window(parent, 0, 0, 600, 30, 0x808080);
        const xcb_window_t panel = window(parent, 0, 0, 600, 30, colour);
        const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &dockType);
        if (levels > 0) {
            const std::uint32_t normal[] = {1, XCB_NONE};
            const xcb_atom_t state = atom("WM_STATE");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, panel, state, state, 32, 2, normal);
        }
        sync();
        return panel;
    }

    /// A tray on the panel that asks its icons for text in `foreground`.
    void trayAdvertising(std::uint32_t foreground) {
        const xcb_window_t tray = window(screen_->root, 0, 100, 1, 1, 0);
        std::uint32_t colours[12] = {};
        for (int i = 0; i < 4; ++i) {
            colours[3 * i] = ((foreground >> 16) & 0xff) * 0x101;
            colours[3 * i + 1] = ((foreground >> 8) & 0xff) * 0x101;
            colours[3 * i + 2] = (foreground & 0xff) * 0x101;
        }
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, tray, atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32, 12,
                            colours);
        xcb_set_selection_owner(c_, tray, atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        sync();
    }

    /// Repaints a window in another colour, as a panel does when its own setting changes: nothing
    /// about the window changes that anyone else is told of.
    void repaint(xcb_window_t w, std::uint32_t colour) {
        xcb_change_window_attributes(c_, w, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c_, 0, w, 0, 0, 0, 0);
        sync();
    }

    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return a;
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
};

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
