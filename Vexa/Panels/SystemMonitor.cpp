/*
 * Finds an installed system monitor by asking the workspace about a fixed list of identifiers, and
 * launches one by its identifier.
 */
#include "Vexa/Panels/SystemMonitor.h"

#include <array>

namespace vexa::SystemMonitor {

std::span<const std::string_view> identifiers() {
    // Static, because the returned span points into this array after the call ends.
    static constexpr std::array<std::string_view, 9> known = {
        "org.gnome.SystemMonitor",
        "gnome-system-monitor",
        "org.kde.plasma-systemmonitor",
        "org.kde.ksysguard",
        "mate-system-monitor",
        "xfce4-taskmanager",
        "org.xfce.taskmanager",
        "qps",
        "lxtask",
    };
    return known;
}

std::optional<std::string> find(const Workspace& workspace) {
    // List order is the preference order.
    for (std::string_view identifier : identifiers())
        if (workspace.applicationLocation(identifier)) return std::string(identifier);
    return std::nullopt;
}

bool open(Workspace& workspace, std::string_view identifier) { return workspace.launch(identifier); }

}  // namespace vexa::SystemMonitor
