#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vexa/Platform/LoginItemService.h"

namespace vexa {

/// Where the desktop looks for entries to start at login.
struct AutostartLocations {
    /// The user's own folder, where the entry is written; empty when the user has no config folder.
    std::filesystem::path userFolder;
    /// The system-wide folders, most important first; an entry there starts the program for every
    /// user until a user entry of the same name hides it.
    std::vector<std::filesystem::path> systemFolders;

    friend bool operator==(const AutostartLocations&, const AutostartLocations&) = default;
};

/// The autostart folders named by XDG_CONFIG_HOME (else HOME/.config) and XDG_CONFIG_DIRS (else
/// /etc/xdg). Relative paths are not valid there and are skipped.
AutostartLocations autostartLocations(const std::map<std::string, std::string>& environment);

/// The program path as one argument of a desktop entry's Exec value, quoted and escaped so that
/// the desktop runs exactly that file. None for a path with control characters or that is not
/// UTF-8: the entry could not say it.
std::optional<std::string> desktopExecValue(std::string_view programPath);

/// The login item as an XDG autostart entry "vaz.uvarudorerur.vexa.desktop".
///
/// Registering writes the user's entry (replacing the file in one step, so the desktop never reads
/// half of one); unregistering removes it, or, when a system-wide entry of the same name exists,
/// writes a user entry with Hidden=true that masks it. The status is read from the entry the
/// desktop would use: the user's, else the first system-wide one. Approval is never needed here.
class LinuxLoginItemService final : public LoginItemService {
public:
    static constexpr std::string_view entryFileName = "vaz.uvarudorerur.vexa.desktop";

    /// `programPath` is the absolute path the entry starts; empty when it is unknown.
    LinuxLoginItemService(AutostartLocations locations, std::string programPath);

    /// For this process: its environment's folders and the path of its running program.
    static std::unique_ptr<LinuxLoginItemService> forCurrentProcess();

    LoginItemStatus status() const override;
    void registerItem() override;
    void unregisterItem() override;

    const AutostartLocations& locations() const { return locations_; }
    const std::string& programPath() const { return programPath_; }
    std::filesystem::path userEntryPath() const;

private:
    std::string entryText(bool hidden) const;
    void writeUserEntry(const std::string& text) const;
    bool systemEntryExists() const;

    AutostartLocations locations_;
    std::string programPath_;
};

}  // namespace vexa
