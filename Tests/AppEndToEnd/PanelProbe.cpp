// What the panel end-to-end test asks of the X server named by DISPLAY, in its device pixels:
//
//   meridune-panel-probe icon               prints "X Y WIDTH HEIGHT" of the program's tray icon window
//   meridune-panel-probe panel              prints the same of the open panel (a shown popup window)
//   meridune-panel-probe click X Y          moves the pointer there and clicks the left button (XTEST)
//   meridune-panel-probe move X Y           moves the pointer there (XTEST)
//   meridune-panel-probe workarea X Y W H   sets the desktop's work area, as a window manager does
//   meridune-panel-probe workarea none      removes it, as on a desktop without a window manager
//
// Exits with 1 when the window asked for is not there.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

xcb_connection_t* c = nullptr;
xcb_window_t root = 0;

std::optional<Frame> frameOf(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr), &std::free);
    if (!size || !origin) return std::nullopt;
    return Frame{origin->dst_x, origin->dst_y, size->width, size->height};
}

bool overrideRedirect(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return attributes && attributes->override_redirect;
}

std::string wmClass(xcb_window_t window) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
        &std::free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       strnlen(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               std::size_t(xcb_get_property_value_length(reply.get()))));
}

// Depth first through the whole tree: the tray icon lives inside the tray's windows.
std::optional<Frame> findIcon(xcb_window_t window) {
    if (wmClass(window) == "meridune")
        if (auto frame = frameOf(window)) return frame;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (auto frame = findIcon(children[i])) return frame;
    return std::nullopt;
}

// The panel is the tallest shown popup among the top-level windows.
std::optional<Frame> findPanel() {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree) return std::nullopt;
    std::optional<Frame> best;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (!overrideRedirect(children[i])) continue;
        auto frame = frameOf(children[i]);
        if (frame && frame->width >= 200 && frame->height >= 200 && (!best || frame->height > best->height))
            best = frame;
    }
    return best;
}

void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y), 0);
    xcb_flush(c);
    usleep(100 * 1000);
}

xcb_atom_t atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

int print(const std::optional<Frame>& frame) {
    if (!frame) return 1;
    std::printf("%d %d %d %d\n", frame->x, frame->y, frame->width, frame->height);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 2;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (command == "icon" && argc == 2) return print(findIcon(root));
    if (command == "panel" && argc == 2) return print(findPanel());
    if (command == "click" && argc == 4) {
        fake(XCB_MOTION_NOTIFY, 0, std::atoi(argv[2]), std::atoi(argv[3]));
        fake(XCB_BUTTON_PRESS, 1);
        fake(XCB_BUTTON_RELEASE, 1);
        return 0;
    }
    if (command == "move" && argc == 4) {
        fake(XCB_MOTION_NOTIFY, 0, std::atoi(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (command == "workarea" && argc == 6) {
        const std::uint32_t area[4] = {std::uint32_t(std::atoi(argv[2])), std::uint32_t(std::atoi(argv[3])),
                                       std::uint32_t(std::atoi(argv[4])), std::uint32_t(std::atoi(argv[5]))};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, area);
        xcb_flush(c);
        xcb_disconnect(c);
        return 0;
    }
    if (command == "workarea" && argc == 3 && std::string(argv[2]) == "none") {
        xcb_delete_property(c, root, atom("_NET_WORKAREA"));
        xcb_flush(c);
        xcb_disconnect(c);
        return 0;
    }
    std::fprintf(stderr, "usage: %s icon | panel | click X Y | move X Y | workarea X Y WIDTH HEIGHT | workarea none\n",
                 argv[0]);
    return 2;
}
