/*
 * Finds an application's desktop entry, checks that it can be started and builds the argument list
 * that starts it. The text passes through layers whose order matters: lines are trimmed, value
 * escapes are undone, the Exec value is split by its quoting, and field codes are filled in last,
 * one argument at a time. Because filling comes after splitting, a name or URL with spaces stays
 * within one argument. A failure at any stage gives an empty optional rather than an exception or
 * a partial command.
 */
#include "Vexa/Platform/Linux/DesktopEntry.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "Vexa/Platform/Linux/XDGFolderList.h"

namespace vexa {
namespace {

// Also drops a trailing carriage return, so files with CRLF line ends read the same.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The escapes of a string value: \s \n \t \r \\.
std::string unescapedValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            // An unknown escape keeps its backslash, because splitExec has escapes of its own.
            // Inside quotes in an Exec line, \\$5 becomes \$5 here and $5 there.
            default: out += '\\'; out += value[i];
        }
    }
    return out;
}

// The identifier becomes part of a path in `find`, so a slash must not get through: it could lead
// out of the folders searched. The characters are taken as unsigned because std::isalnum is
// undefined for negative values.
bool isPlainIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier.front() == '.' || identifier.size() > 200) return false;
    for (unsigned char c : identifier)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

bool isTrue(std::string_view value) { return value == "true"; }

// A program named without a folder is looked up on PATH, as the launcher will.
bool programExists(const std::string& program) {
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    // The default applies only when PATH is unset. A PATH that is set but empty has no folder to
    // search, so nothing is found.
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        // Empty and relative folders are skipped, so the result does not depend on the working
        // folder: "/usr/bin::bin" tests only /usr/bin.
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = std::string(folder) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
        }
        if (colon == std::string_view::npos) return false;
        folders.remove_prefix(colon + 1);
    }
}

}  // namespace

std::vector<std::filesystem::path> DesktopEntry::applicationFolders(
    const std::function<std::optional<std::string>(const char*)>& environment) {
    std::vector<std::filesystem::path> folders;
    auto add = [&folders](std::string_view folder) {
        if (!folder.empty() && folder.front() == '/') folders.push_back(std::filesystem::path(folder) / "applications");
    };
    auto dataHome = environment("XDG_DATA_HOME");
    // A non-empty XDG_DATA_HOME settles the matter: if it is relative, `add` drops it and HOME is
    // not tried in its place.
    if (dataHome && !dataHome->empty()) {
        add(*dataHome);
    } else if (auto home = environment("HOME"); home && !home->empty()) {
        add(*home + "/.local/share");
    }
    auto dataDirs = environment("XDG_DATA_DIRS");
    for (const auto& folder :
         xdgFolderList(dataDirs && !dataDirs->empty() ? std::string_view(*dataDirs) : "/usr/local/share:/usr/share"))
        folders.push_back(folder / "applications");
    return folders;
}

std::optional<DesktopEntry> DesktopEntry::find(std::string_view identifier,
                                               const std::vector<std::filesystem::path>& folders) {
    if (!isPlainIdentifier(identifier)) return std::nullopt;
    const std::string fileName = std::string(identifier) + ".desktop";
    for (const auto& folder : folders) {
        const auto location = folder / fileName;
        std::error_code error;
        // The error code overload keeps a missing or unreadable folder from throwing; the search
        // just moves on to the next one.
        if (!std::filesystem::is_regular_file(location, error)) continue;
        std::ifstream file(location, std::ios::binary);
        if (!file) continue;
        std::ostringstream text;
        text << file.rdbuf();
        // The first entry of that name decides, also when it hides the application.
        return parse(text.str(), location);
    }
    return std::nullopt;
}

std::optional<DesktopEntry::Group> DesktopEntry::entryGroup(std::string_view text) {
    bool inGroup = false;
    bool sawGroup = false;
    Group group;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        // Trimming comes before the escapes are undone, so a value that starts with \s keeps that
        // space.
        std::string_view line = trimmed(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other header ends the group, so the keys of action groups do not overwrite those
            // of the main one. If the header appears again, its keys are merged into the same map.
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        // Only the first "=" separates, so "Exec=app --mode=x" has the value "app --mode=x".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // The last of several equal keys wins. "Name[de]" is a key of its own and leaves "Name"
        // alone.
        group.insert_or_assign(std::string(trimmed(line.substr(0, equals))),
                               unescapedValue(trimmed(line.substr(equals + 1))));
    }
    // A group that is present but has no keys is returned as an empty map, which differs from no
    // group at all.
    if (!sawGroup) return std::nullopt;
    return group;
}

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text, std::filesystem::path location) {
    auto group = entryGroup(text);
    if (!group) return std::nullopt;
    auto value = [&](std::string_view key) -> std::optional<std::string> {
        auto found = group->find(key);
        if (found == group->end()) return std::nullopt;
        return found->second;
    };
    // Localized variants ("Name[de]") are not needed: the name only fills %c.
    auto type = value("Type"), exec = value("Exec"), tryExec = value("TryExec"), name = value("Name"),
         icon = value("Icon"), path = value("Path");
    bool hidden = isTrue(value("Hidden").value_or(""));
    // An absent optional is unequal to any string, so an entry without Type is rejected here too.
    if (type != "Application" || hidden || !exec) return std::nullopt;
    if (tryExec && !tryExec->empty() && !programExists(*tryExec)) return std::nullopt;
    auto arguments = splitExec(*exec);
    if (!arguments) return std::nullopt;
    DesktopEntry entry;
    entry.location = std::move(location);
    entry.name = name.value_or("");
    entry.icon = icon.value_or("");
    entry.exec = std::move(*arguments);
    if (path && !path->empty()) entry.workingDirectory = *path;
    // A trial run with an empty URL rejects unknown field codes and a program named by one. None
    // of the checks in `expanded` depend on the URL's text, so an entry that passes here also
    // expands for a real URL while its fields stay unchanged. It must come after `exec` is filled.
    if (!entry.command("")) return std::nullopt;
    return entry;
}

// Quoted and bare stretches that touch form one argument: a"b c"d gives "ab cd". A backslash is
// special only inside quotes and only before a double quote, backquote, dollar sign or backslash;
// elsewhere it is copied.
std::optional<std::vector<std::string>> DesktopEntry::splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) arguments.push_back(std::exchange(current, {}));
            inArgument = false;
        } else if (c == '"') {
            // Set at the opening quote, so "" yields an empty argument instead of vanishing.
            inArgument = true;
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                if (exec[i] == '"') {
                    closed = true;
                    break;
                }
                if (exec[i] == '\\' && i + 1 < exec.size() &&
                    std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                    ++i;
                current += exec[i];
            }
            if (!closed) return std::nullopt;
        } else {
            inArgument = true;
            current += c;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

std::optional<std::vector<std::string>> DesktopEntry::command(std::string_view url) const { return expanded(url); }

std::optional<std::vector<std::string>> DesktopEntry::launchCommand() const { return expanded(std::nullopt); }

// An absent URL and an empty one differ. With the arguments "app" and "%U", no URL gives just
// "app", while an empty URL gives "app" and an empty argument.
std::optional<std::vector<std::string>> DesktopEntry::expanded(std::optional<std::string_view> url) const {
    std::vector<std::string> out;
    // The program itself never comes from a field code.
    if (exec.empty() || exec.front().find('%') != std::string::npos) return std::nullopt;
    for (const auto& argument : exec) {
        // Codes that stand alone may expand to nothing or to two arguments.
        if (argument == "%f" || argument == "%F" || argument == "%d" || argument == "%D" || argument == "%n" ||
            argument == "%N" || argument == "%v" || argument == "%m")
            continue;
        if (!url && (argument == "%u" || argument == "%U")) continue;
        if (argument == "%i") {
            // Without an icon the option goes as well, so --icon never takes the following
            // argument as its value.
            if (!icon.empty()) {
                out.push_back("--icon");
                out.push_back(icon);
            }
            continue;
        }
        std::string filled;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] != '%') {
                filled += argument[i];
                continue;
            }
            // A "%" with no code after it spoils the whole command: "100%" fails, while "100%%"
            // gives "100%".
            if (i + 1 == argument.size()) return std::nullopt;
            switch (argument[++i]) {
                case '%': filled += '%'; break;
                case 'u':
                case 'U':
                    // Within a longer argument only the code disappears: "--open=%u" without a URL
                    // becomes "--open=".
                    if (url) filled += *url;
                    break;
                case 'c': filled += name; break;
                case 'k': filled += location.string(); break;
                case 'f':
                case 'F':
                case 'd':
                case 'D':
                case 'n':
                case 'N':
                case 'v':
                case 'm':
                case 'i': break;
                default: return std::nullopt;
            }
        }
        out.push_back(std::move(filled));
    }
    // `exec` is a public field, so an empty program name is still possible when it was not filled
    // by splitExec.
    if (out.empty() || out.front().empty()) return std::nullopt;
    return out;
}

}  // namespace vexa
