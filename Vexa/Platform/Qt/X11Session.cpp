/*
 * Asks the X server, over the connection Qt already holds, whether Control is down and how much of
 * a display the edge-reserving windows leave free. Both questions go through x11Connection() and
 * end in nullopt without one. Nothing is cached: every call waits for fresh replies, and the strut
 * scan makes several round trips per visible top-level window.
 */
#include "Vexa/Platform/Qt/X11Session.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vexa {

xcb_connection_t* x11Connection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    // Null when Qt runs on another platform plugin. The connection stays Qt's, so callers must not
    // disconnect it.
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::optional<bool> x11ControlHeld() {
    xcb_connection_t* c = x11Connection();
    if (!c) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    // The mask reports modifiers wherever the pointer is, so asking about the root window is
    // enough.
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply) return std::nullopt;
    const bool held = (reply->mask & XCB_MOD_MASK_CONTROL) != 0;
    std::free(reply);
    return held;
}

namespace {

// xcb allocates replies with malloc, so they must go back through free, not delete.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    // The 1 means "only if it exists": a name nobody has interned yields NONE instead of creating
    // an atom.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Up to `count` 32-bit values of a CARDINAL property; empty when the window has none.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     std::uint32_t count) {
    if (property == XCB_ATOM_NONE) return {};
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, count), nullptr),
        &std::free);
    // A missing property answers with format 0; one of another type answers with no value, which
    // ends as an empty vector.
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, hence the division. The values are copied out before the reply is
    // freed.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

std::optional<QRect> x11StrutWorkArea(const QRect& screen) {
    xcb_connection_t* c = x11Connection();
    if (!c) return std::nullopt;
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!root) return std::nullopt;
    if (cardinals(c, root->root, atomNamed(c, "_NET_WORKAREA"), 4).size() >= 4) return std::nullopt;
    const xcb_atom_t partial = atomNamed(c, "_NET_WM_STRUT_PARTIAL"), plain = atomNamed(c, "_NET_WM_STRUT");
    if (partial == XCB_ATOM_NONE && plain == XCB_ATOM_NONE) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root->root), nullptr), &std::free);
    if (!tree) return std::nullopt;

    const int rootWidth = root->width_in_pixels, rootHeight = root->height_in_pixels;
    // Right and bottom are kept exclusive, since QRect::right() is x + width - 1.
    int left = screen.left(), top = screen.top(), right = screen.right() + 1, bottom = screen.bottom() + 1;
    bool reserved = false;
    const xcb_window_t* windows = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr), &std::free);
        // A window can vanish after the tree was read, leaving no reply; an unmapped one reserves
        // nothing.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // left, right, top, bottom, then the start and end of each along its edge.
        std::vector<std::uint32_t> strut = cardinals(c, windows[i], partial, 12);
        if (strut.size() < 12) {
            strut = cardinals(c, windows[i], plain, 4);
            if (strut.size() < 4) continue;
            strut.resize(4);
            // The plain property carries no stretches, so each edge counts over its whole length.
            const std::array<std::uint32_t, 8> whole{0, std::uint32_t(rootHeight - 1), 0, std::uint32_t(rootHeight - 1),
                                                     0, std::uint32_t(rootWidth - 1),  0, std::uint32_t(rootWidth - 1)};
            strut.insert(strut.end(), whole.begin(), whole.end());
        }
        // A strut counts for this display when its stretch along the edge meets the display.
        auto along = [](std::uint32_t start, std::uint32_t end, int low, int high) {
            // The strut's end is inclusive, `high` is not: a stretch of 0 to 1919 misses a display
            // starting at 1920.
            return int(start) < high && int(end) >= low;
        };
        if (strut[0] > 0 && along(strut[4], strut[5], screen.top(), screen.bottom() + 1))
            left = std::max(left, int(strut[0])), reserved = true;
        // Struts are measured from the root's edges, not the display's: 40 on a 3840 wide root
        // gives 3800, and a display ending at 1920 keeps 1920.
        if (strut[1] > 0 && along(strut[6], strut[7], screen.top(), screen.bottom() + 1))
            right = std::min(right, rootWidth - int(strut[1])), reserved = true;
        if (strut[2] > 0 && along(strut[8], strut[9], screen.left(), screen.right() + 1))
            top = std::max(top, int(strut[2])), reserved = true;
        if (strut[3] > 0 && along(strut[10], strut[11], screen.left(), screen.right() + 1))
            bottom = std::min(bottom, rootHeight - int(strut[3])), reserved = true;
    }
    if (!reserved || right <= left || bottom <= top) return std::nullopt;
    // Back to QRect's inclusive corners.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace vexa
