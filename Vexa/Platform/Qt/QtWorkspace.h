#pragma once

#include <filesystem>
#include <vector>

#include "Vexa/Platform/Workspace.h"

namespace vexa {

/// Applications from the desktop entries of the XDG data folders, started from their parsed
/// Exec line with QProcess (no shell); URLs handed to QDesktopServices.
class QtWorkspace final : public Workspace {
public:
    /// Reads the folders from the process environment.
    QtWorkspace();
    explicit QtWorkspace(std::vector<std::filesystem::path> applicationFolders);

    std::optional<std::string> applicationLocation(std::string_view identifier) const override;
    bool launch(std::string_view applicationIdentifier) override;
    bool openURL(std::string_view url, std::string_view applicationIdentifier) override;
    bool openURL(std::string_view url) override;

private:
    std::vector<std::filesystem::path> folders_;
};

}  // namespace vexa
