#pragma once

#include <optional>

struct xcb_connection_t;

namespace vexa {

/// The application's X11 connection, or none on other platforms (Wayland, offscreen).
xcb_connection_t* x11Connection();

/// Whether Control is held now, asked of the X server rather than taken from the application's
/// own key state: a click on a tray item goes to the panel, so the application never sees the key.
/// None without X11 (or when the server does not answer).
std::optional<bool> x11ControlHeld();

}  // namespace vexa
