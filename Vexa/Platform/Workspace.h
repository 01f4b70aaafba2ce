#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexa {

/// The desktop's installed applications and URL handlers. Callers pass only fixed identifiers and
/// addresses of their own, never text that came from outside. Main thread only.
class Workspace {
public:
    virtual ~Workspace() = default;

    /// Where the application with this identifier is installed (its desktop entry), or none when
    /// it is not installed, hidden, or cannot be started.
    virtual std::optional<std::string> applicationLocation(std::string_view identifier) const = 0;

    /// Starts the installed application with this identifier with nothing to open, as the
    /// desktop's launcher does, without a shell. False when it is not installed or could not be
    /// started.
    virtual bool launch(std::string_view applicationIdentifier) = 0;

    /// Starts the installed application with this identifier and hands it the URL, without a
    /// shell. False when it is not installed or could not be started.
    virtual bool openURL(std::string_view url, std::string_view applicationIdentifier) = 0;

    /// Hands the URL to the desktop's handler for its scheme. False when no handler took it.
    virtual bool openURL(std::string_view url) = 0;
};

}  // namespace vexa
