#include "Vexa/Platform/Qt/X11Session.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

namespace vexa {

xcb_connection_t* x11Connection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::optional<bool> x11ControlHeld() {
    xcb_connection_t* c = x11Connection();
    if (!c) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply) return std::nullopt;
    const bool held = (reply->mask & XCB_MOD_MASK_CONTROL) != 0;
    std::free(reply);
    return held;
}

}  // namespace vexa
