#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexa {

/// How the status items reach the panel, chosen from the program that hosts the tray.
enum class TrayMode {
    /// StatusNotifierItem with `IconPixmap` at the image's own width.
    wide,
    /// As `wide`, and the image is also a PNG file named by `IconName` (GNOME's AppIndicator extension).
    iconFile,
    /// StatusNotifierItem that carries the readings as `XAyatanaLabel` text, without an image.
    label,
    /// StatusNotifierItem on a host that only gives a square: the first reading fills the square.
    square,
    /// An XEmbed icon window asking the X11 tray for the image's width.
    xembed,
};

/// Forces a mode by its name ("wide", "file", "label", "square", "xembed").
inline constexpr char trayModeVariable[] = "MERIDUNE_TRAY_MODE";

std::optional<TrayMode> trayModeFromName(std::string_view name);
std::string_view trayModeName(TrayMode mode);

/// The mode for a tray whose StatusNotifierWatcher is owned by the named program (the file name of
/// its executable). Unknown hosts get `wide`: the hosts that only give a square still show it, smaller.
TrayMode trayModeForWatcherProgram(std::string_view program);

}  // namespace vexa
