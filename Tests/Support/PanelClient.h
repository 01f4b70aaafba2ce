#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vexa::testing {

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

}  // namespace vexa::testing
