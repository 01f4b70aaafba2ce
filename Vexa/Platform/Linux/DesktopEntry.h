#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

/// An installed application as its desktop entry describes it: `<identifier>.desktop` in the
/// "applications" folder of the XDG data folders, the first found winning.
struct DesktopEntry {
    std::filesystem::path location;
    std::string name;
    std::string icon;
    /// The Exec line split into arguments, quoting and escapes undone, field codes still in place.
    std::vector<std::string> exec;
    std::optional<std::filesystem::path> workingDirectory;

    /// The "applications" folders in order of precedence: $XDG_DATA_HOME (else ~/.local/share),
    /// then $XDG_DATA_DIRS (else /usr/local/share and /usr/share). Relative entries are skipped.
    /// `environment` looks a variable up; the real one reads the process environment.
    static std::vector<std::filesystem::path> applicationFolders(
        const std::function<std::optional<std::string>(const char*)>& environment);

    /// The entry of an installed application that can be started: an "Application" entry that is
    /// not hidden, whose Exec parses and whose TryExec program (when given) exists. An identifier
    /// that is not a plain file name (letters, digits, ".", "-", "_"; not starting with ".")
    /// finds nothing.
    static std::optional<DesktopEntry> find(std::string_view identifier,
                                            const std::vector<std::filesystem::path>& folders);

    /// The keys and values of the "[Desktop Entry]" group of a desktop entry file (autostart
    /// entries included), value escapes undone; none when the text has no such group.
    using Group = std::map<std::string, std::string, std::less<>>;
    static std::optional<Group> entryGroup(std::string_view text);

    /// Parses an entry's text; none when it has no usable "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(std::string_view text, std::filesystem::path location);

    /// Splits an Exec value (after the value escapes are undone) into arguments by the quoting
    /// rules of desktop entries; none for an unterminated quote or an empty command.
    static std::optional<std::vector<std::string>> splitExec(std::string_view exec);

    /// The program and arguments that open `url` with this application: %u and %U become the URL,
    /// %i the icon option, %c the name, %k the entry's location, %% a percent sign; file and
    /// deprecated codes are dropped. None for an unknown field code or a program named by one.
    std::optional<std::vector<std::string>> command(std::string_view url) const;

    /// The program and arguments that start this application with nothing to open, as a launcher
    /// does: the URL and file codes are dropped (an argument that is only such a code vanishes),
    /// the others filled as by `command`. None where `command` gives none.
    std::optional<std::vector<std::string>> launchCommand() const;

private:
    std::optional<std::vector<std::string>> expanded(std::optional<std::string_view> url) const;
};

}  // namespace vexa
