/*
 * Manages a desktop entry that starts the program at login. The autostart folders and the program
 * path are fixed at construction; nothing about the entry itself is cached, so each status query
 * looks at the disk again. Registering and masking build the complete text before the single
 * write, so a path that cannot be expressed throws while the old file is still untouched.
 * Unregistering first looks for a system-wide entry, because that decides between deleting the
 * user's file and overwriting it.
 */
#include "Vexa/Platform/Linux/LinuxLoginItemService.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/LinkError.h"
#include "Vexa/Platform/Linux/DesktopEntry.h"
#include "Vexa/Platform/Linux/XDGFolderList.h"

namespace vexa {

namespace fs = std::filesystem;

namespace {

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// An empty variable counts as unset, so callers fall through to their defaults.
std::optional<std::string> lookup(const std::map<std::string, std::string>& environment, const char* name) {
    auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // These bounds apply to the second byte only; a few lead bytes narrow them below.
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 2;
            // E0 A0 80 is U+0800, the first character that needs three bytes, so a lower second
            // byte would be overlong. After ED, a second byte above 9F would encode a surrogate.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 3;
            // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte
            // range.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            // Stray continuation bytes, C0 and C1 (which could only begin overlong forms) and F5
            // upwards end here.
            return false;
        }
        // The last continuation byte sits at i + length and must be inside the text: a two-byte
        // lead as the final byte gives i + 1 == size and fails.
        if (i + length >= text.size()) return false;
        for (std::size_t k = 1; k <= length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80, max = k == 1 ? high : 0xBF;
            if (byte < min || byte > max) return false;
        }
        i += length + 1;
    }
    return true;
}

// The characters that make an Exec argument need quotes.
constexpr std::string_view reservedInExec = " \t\n\"'\\><~|&;$*?#()`";

// Whether the entry's [Desktop Entry] group says Hidden=true.
bool entryIsHidden(std::istream& entry) {
    std::ostringstream text;
    text << entry.rdbuf();
    auto group = DesktopEntry::entryGroup(text.str());
    // Without a readable group the entry counts as not hidden, so status() reports it as enabled.
    if (!group) return false;
    auto hidden = group->find("Hidden");
    return hidden != group->end() && hidden->second == "true";
}

LoginItemError posixError(int code, const std::string& message) {
    return LoginItemError(LoginItemError::posixDomain, code, message);
}

}  // namespace

AutostartLocations autostartLocations(const std::map<std::string, std::string>& environment) {
    AutostartLocations locations;
    // A relative XDG_CONFIG_HOME is treated like a missing one and HOME is tried next. With
    // neither usable the user folder stays empty, which later calls test for.
    if (auto configHome = lookup(environment, "XDG_CONFIG_HOME"); configHome && isAbsolute(*configHome)) {
        locations.userFolder = fs::path(*configHome) / "autostart";
    } else if (auto home = lookup(environment, "HOME"); home && isAbsolute(*home)) {
        locations.userFolder = fs::path(*home) / ".config" / "autostart";
    }

    for (const auto& folder : xdgFolderList(lookup(environment, "XDG_CONFIG_DIRS").value_or("/etc/xdg")))
        locations.systemFolders.push_back(folder / "autostart");
    return locations;
}

std::optional<std::string> desktopExecValue(std::string_view programPath) {
    if (!isUTF8(programPath)) return std::nullopt;
    // The unsigned type matters: where plain char is signed, the bytes of non-ASCII characters
    // would be negative and fail the < 0x20 test.
    for (unsigned char c : programPath)
        if (c < 0x20 || c == 0x7F) return std::nullopt;

    const bool needsQuotes = programPath.find_first_of(reservedInExec) != std::string_view::npos;
    // First the Exec rules (field codes, then quoting), then the string rules of the file format,
    // which double every backslash the quoting produced.
    std::string argument;
    if (needsQuotes) argument += '"';
    for (char c : programPath) {
        // A single % would begin a field code. It needs no quotes by itself, so /opt/50% becomes
        // /opt/50%%.
        if (c == '%') {
            argument += "%%";
            continue;
        }
        // Within quotes only these four characters need a backslash; a space or a semicolon is
        // covered by the quotes.
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        argument += c;
    }
    if (needsQuotes) argument += '"';

    // For the path /opt/a $b the argument is "/opt/a \$b", and the value written to the file is
    // "/opt/a \\$b".
    std::string value;
    for (char c : argument) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

LinuxLoginItemService::LinuxLoginItemService(AutostartLocations locations, std::string programPath)
    : locations_(std::move(locations)), programPath_(std::move(programPath)) {}

std::unique_ptr<LinuxLoginItemService> LinuxLoginItemService::forCurrentProcess() {
    std::map<std::string, std::string> environment;
    // Unset variables are left out, since getenv returns null for them and a string cannot be
    // assigned from null.
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "XDG_CONFIG_DIRS"})
        if (const char* value = std::getenv(name)) environment[name] = value;

    std::error_code error;
    std::string program = fs::read_symlink("/proc/self/exe", error).string();
    // With an empty path registerItem() refuses to work, but status() and unregisterItem() still
    // do.
    if (error) program.clear();
    return std::make_unique<LinuxLoginItemService>(autostartLocations(environment), std::move(program));
}

fs::path LinuxLoginItemService::userEntryPath() const {
    // Joining an empty folder with the file name would give a path relative to the working
    // directory.
    if (locations_.userFolder.empty()) return {};
    return locations_.userFolder / entryFileName;
}

LoginItemStatus LinuxLoginItemService::status() const {
    // Without a user folder the item can be neither registered nor masked, so this is the answer
    // even if a system-wide entry exists.
    if (locations_.userFolder.empty()) return LoginItemStatus::notFound;
    // The desktop uses the user's entry when there is one, and a system-wide one otherwise.
    std::vector<fs::path> candidates{userEntryPath()};
    for (const auto& folder : locations_.systemFolders) candidates.push_back(folder / entryFileName);
    for (const auto& path : candidates) {
        std::ifstream entry(path);
        // A file that cannot be opened is passed over; the first that opens decides, so a hidden
        // user entry wins over an active system-wide one.
        if (!entry) continue;
        return entryIsHidden(entry) ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
    }
    return LoginItemStatus::notRegistered;
}

void LinuxLoginItemService::registerItem() {
    if (!isAbsolute(programPath_))
        throw LoginItemError(LoginItemError::loginItemDomain, LoginItemError::invalidProgramPath,
                             "the running program's path is unknown");
    writeUserEntry(entryText(false));
}

void LinuxLoginItemService::unregisterItem() {
    if (locations_.userFolder.empty())
        throw LoginItemError(LoginItemError::loginItemDomain, LoginItemError::noLocation, "no autostart folder");
    // Deleting the user's file here would put the system-wide entry back into effect.
    if (systemEntryExists()) {
        writeUserEntry(entryText(true));
        return;
    }
    const auto path = userEntryPath();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw posixError(errno, "could not remove " + path.string());
}

std::string LinuxLoginItemService::entryText(bool hidden) const {
    std::ostringstream text;
    text << "[Desktop Entry]\nType=Application\nName=Meridune\n";
    // Masking must work even when the program path is unknown, so an unusable path only drops the
    // Exec line instead of throwing.
    if (hidden) {
        // A masking entry needs no command, but one keeps it a valid entry where it can be said.
        if (auto exec = desktopExecValue(programPath_); exec && isAbsolute(programPath_))
            text << "Exec=" << *exec << '\n';
        text << "Hidden=true\n";
        return text.str();
    }
    const auto exec = desktopExecValue(programPath_);
    if (!exec)
        throw LoginItemError(LoginItemError::loginItemDomain, LoginItemError::invalidProgramPath,
                             "the running program's path cannot be written in a desktop entry");
    text << "Exec=" << *exec << '\n';
    return text.str();
}

void LinuxLoginItemService::writeUserEntry(const std::string& text) const {
    if (locations_.userFolder.empty())
        throw LoginItemError(LoginItemError::loginItemDomain, LoginItemError::noLocation, "no autostart folder");
    try {
        // The writer's error is converted so that callers see the same error type as for the other
        // failures, with domain, code and text kept.
        ostrellink::AtomicFileWriter::writeBytes(text, userEntryPath());
    } catch (const ostrellink::LinkError& error) {
        throw LoginItemError(error.domain(), error.code(), error.what());
    }
}

bool LinuxLoginItemService::systemEntryExists() const {
    for (const auto& folder : locations_.systemFolders) {
        std::error_code error;
        // With the error_code overload, a folder that cannot be examined counts as having no entry
        // instead of throwing.
        if (fs::exists(folder / entryFileName, error)) return true;
    }
    return false;
}

}  // namespace vexa
