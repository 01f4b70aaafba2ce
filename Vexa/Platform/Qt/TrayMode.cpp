#include "Vexa/Platform/Qt/TrayMode.h"

#include <array>
#include <utility>

namespace vexa {

namespace {

constexpr std::array<std::pair<std::string_view, TrayMode>, 5> names{{
    {"wide", TrayMode::wide},
    {"file", TrayMode::iconFile},
    {"label", TrayMode::label},
    {"square", TrayMode::square},
    {"xembed", TrayMode::xembed},
}};

}  // namespace

std::optional<TrayMode> trayModeFromName(std::string_view name) {
    for (const auto& [text, mode] : names) {
        if (text == name) return mode;
    }
    return std::nullopt;
}

std::string_view trayModeName(TrayMode mode) {
    for (const auto& [text, m] : names) {
        if (m == mode) return text;
    }
    return {};
}

TrayMode trayModeForWatcherProgram(std::string_view program) {
    // GNOME Shell's AppIndicator extension draws a wide PNG named by IconName, not a wide IconPixmap.
    if (program == "gnome-shell") return TrayMode::iconFile;
    // The Ayatana indicator applets (XFCE, MATE, Budgie) read IconName files at their width too.
    if (program.find("indicator-application") != std::string_view::npos) return TrayMode::iconFile;
    // These hosts scale every icon into a square. XFCE runs its StatusNotifier plugin, the one
    // plugin of its panel that owns the watcher, inside its plugin wrapper.
    constexpr std::array<std::string_view, 7> squareHosts{"plasmashell", "kded5",      "kded6",  "xfce4-panel",
                                                          "wrapper-2.0", "lxqt-panel", "swaybar"};
    for (std::string_view host : squareHosts) {
        if (program == host) return TrayMode::square;
    }
    return TrayMode::wide;
}

}  // namespace vexa
