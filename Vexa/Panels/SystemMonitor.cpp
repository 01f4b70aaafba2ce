#include "Vexa/Panels/SystemMonitor.h"

#include <array>

namespace vexa::SystemMonitor {

std::span<const std::string_view> identifiers() {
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
    for (std::string_view identifier : identifiers())
        if (workspace.applicationLocation(identifier)) return std::string(identifier);
    return std::nullopt;
}

bool open(Workspace& workspace, std::string_view identifier) {
    auto location = workspace.applicationLocation(identifier);
    if (!location) return false;
    // The application is handed its own entry's location, as a launcher would open it; monitors
    // take no document, so their command lines ignore it.
    return workspace.openURL(fileURL(*location), identifier);
}

std::string fileURL(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

}  // namespace vexa::SystemMonitor
