#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Vexa/Platform/StatusBar.h"

namespace vexa {

/// The colour a tray item is drawn in: dark ink for a light panel, light ink for a dark one.
enum class TrayInk { dark, light };

/// Forces the ink ("light" or "dark"), whatever the panel looks like.
inline constexpr char trayInkVariable[] = "MERIDUNE_TRAY_INK";

std::optional<TrayInk> trayInkFromName(std::string_view name);

QColor trayInkColour(TrayInk ink);

/// The button appearance that goes with an ink: light ink is what a dark panel shows.
StatusAppearance trayInkAppearance(TrayInk ink);

/// WCAG contrast ratio of two colours, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

/// The ink with the higher contrast against the panel's background.
TrayInk trayInkAgainst(const QColor& background);

/// The ink that matches the text colour a tray asks its icons to use (`_NET_SYSTEM_TRAY_COLORS`).
TrayInk trayInkLike(const QColor& foreground);

/// Where no pixels can be read: the desktop's colour-scheme preference (the portal's
/// `org.freedesktop.appearance` `color-scheme`: 1 prefers dark, 2 prefers light), else the GTK
/// theme's name, else a light panel.
TrayInk trayInkForScheme(std::optional<std::uint32_t> colorScheme, std::string_view gtkThemeName);

/// The panel's background in an image of it: the most common colour, counted in coarse steps so
/// that antialiased text and gradients do not split it, averaged within its step. `exclude` (an
/// icon of our own, say) is left out. None when no pixel is left.
std::optional<QColor> dominantColour(const QImage& image, const QRect& exclude = {});

/// The theme name ("Net/ThemeName") in the XSETTINGS manager's `_XSETTINGS_SETTINGS` property.
std::optional<std::string> xsettingsThemeName(const QByteArray& settings);

/// The foreground colour of a `_NET_SYSTEM_TRAY_COLORS` property: twelve 32-bit values, red, green
/// and blue of the foreground first, 16 bits each.
std::optional<QColor> trayColoursForeground(const std::uint32_t* values, std::size_t count);

}  // namespace vexa
