#pragma once

#include <optional>

#include <QRect>

struct xcb_connection_t;

namespace vexa {

/// The application's X11 connection, or none on other platforms (Wayland, offscreen).
xcb_connection_t* x11Connection();

/// Whether Control is held now, asked of the X server rather than taken from the application's
/// own key state: a click on a tray item goes to the panel, so the application never sees the key.
/// None without X11 (or when the server does not answer).
std::optional<bool> x11ControlHeld();

/// The part of `screen` (a display's frame in the X server's pixels) that the bars and docks leave
/// free, from their struts (`_NET_WM_STRUT_PARTIAL`, else `_NET_WM_STRUT`), for a desktop whose
/// window manager publishes no `_NET_WORKAREA` (or that runs none). None without X11, when the
/// work area is published (the toolkit reads that one) or when no window reserves anything.
std::optional<QRect> x11StrutWorkArea(const QRect& screen);

}  // namespace vexa
