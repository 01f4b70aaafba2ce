/*
 * Reads the program's arguments from left to right into one request and writes the text that
 * "--help" prints. A plea for help or the version, or an unknown argument, ends the reading at
 * once, while launch arguments, the app's URLs and Qt's own options let it go on. Launch values
 * are judged by ignoredInLaunchValue and URLs by VexaRoute; what they turn down becomes a line of
 * text, not a failure. The usage is joined from fixed text, the shortcut command's usage and the
 * table of environment variables.
 */
#include "Vexa/App/CommandLine.h"

#include <algorithm>
#include <array>

#include "Vexa/App/LaunchArguments.h"
#include "Vexa/App/ShortcutCommand.h"
#include "Vexa/StatusItems/VexaRoute.h"

namespace vexa {
namespace {

// The launch arguments; each takes the argument after it as its value.
constexpr std::array<std::string_view, 3> launchArguments = {"-VexaVisibleItems", "-VexaInterval", "-VexaLinkDisabled"};

// Qt reads these itself (as "-name" or "--name"): the first take a value, the others stand alone.
constexpr std::array<std::string_view, 13> qtArgumentsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "name",
    "style",       "stylesheet",         "geometry"};
constexpr std::array<std::string_view, 5> qtFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The name of a Qt option without its one or two leading dashes; empty when it is none.
std::string_view qtOptionName(std::string_view argument) {
    // Two dashes have to be tested first: "--sync" also starts with one dash and would leave
    // "-sync", which is in neither list. A bare "-" or "--" gives an empty name, which no list
    // holds, so read turns it down as unknown.
    if (argument.starts_with("--")) return argument.substr(2);
    if (argument.starts_with("-")) return argument.substr(1);
    return {};
}

bool isAppURL(std::string_view argument) {
    if (argument.size() < 5) return false;
    std::string scheme(argument.substr(0, 5));
    // Only A to Z are folded, so the result does not depend on the user's locale: "VEXA:" and
    // "Vexa:" both become "vexa:".
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return scheme == "vexa:";
}

// Terminal-safe text of an argument for the one-line complaint.
std::string printable(std::string_view text) {
    std::string result(text);
    // Bytes from 0x80 up, as in UTF-8 letters, stay as they are. Without the cast they would be
    // negative where char is signed, and so count as control characters.
    for (auto& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return result;
}

}  // namespace

CommandLineRequest CommandLineRequest::read(const std::vector<std::string>& arguments) {
    std::vector<std::string> ignored;
    // The launch arguments met so far, as views into `arguments`; they are needed only to notice a
    // name that comes again.
    std::vector<std::string_view> given;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Tested only where a new argument begins. In "-VexaInterval --help" the second word is
        // taken as the interval's value, so the result is a run with one ignored line, not the
        // help. When help, the version or an unknown argument does decide, the lines gathered so
        // far are dropped.
        if (argument == "--help" || argument == "-h") return {Kind::help, {}, {}};
        if (argument == "--version") return {Kind::version, {}, {}};
        if (contains(launchArguments, argument)) {
            // Its value, whatever it is. The launch reads the first of each name only.
            const bool again = std::find(given.begin(), given.end(), argument) != given.end();
            given.push_back(argument);
            // This case comes first because the other two read arguments[i + 1]. A repeated name
            // at the very end is therefore reported as having no value, not as given again.
            if (i + 1 == arguments.size()) {
                ignored.push_back("ignored " + std::string(argument) + ": it has no value");
            } else if (again) {
                ignored.push_back("ignored " + std::string(argument) + " \"" + printable(arguments[i + 1]) +
                                  "\": given again, and only the first counts");
            } else {
                // These lines carry the value's raw bytes, so control characters are replaced
                // here.
                for (const auto& line : ignoredInLaunchValue(argument, arguments[i + 1]))
                    ignored.push_back(printable(line));
            }
            // Steps over the value so that it is not read as an argument of its own. After a name
            // that came last, this goes past the end and the loop stops.
            ++i;
            continue;
        }
        if (isAppURL(argument)) {
            // A URL that fits no route is noted and the run goes on; only an unknown argument
            // makes the whole request invalid.
            if (!VexaRoute::parse(argument))
                ignored.push_back("ignored \"" + printable(argument) +
                                  "\": not one of Meridune's URLs (see \"meridune --help\")");
            continue;
        }
        const std::string_view qt = qtOptionName(argument);
        if (contains(qtArgumentsWithValue, qt)) {
            // The value is left for Qt to judge and skipped unread, even when it looks like one of
            // the arguments above.
            ++i;
            continue;
        }
        if (contains(qtFlags, qt)) continue;
        return {Kind::invalid, "unknown argument \"" + printable(argument) + "\"", {}};
    }
    return {Kind::run, {}, std::move(ignored)};
}

const std::vector<EnvironmentVariable>& environmentVariables() {
    // Built on the first call and kept, so every caller gets the same list. The entries only view
    // their text, which works because they are string literals.
    static const std::vector<EnvironmentVariable> variables = {
        {"MERIDUNE_TRAY_MODE",
         "wide, file, label, square or xembed: how the items meet the tray\n"
         "(default: picked for the panel)"},
        {"MERIDUNE_TRAY_INK", "light or dark: the items' ink (default: from the panel's background)"},
        {"OSTRELLINK_ROOT",
         "the folder shared with the suite's sibling apps\n"
         "(default: $XDG_DATA_HOME/K7W2Q9D4XT.vaz.uvarudorerur.suite)"},
        {"XDG_CONFIG_HOME",
         "holds the settings (vaz.uvarudorerur.vexa/) and the autostart entry\n"
         "(autostart/); default: ~/.config"},
        {"XDG_DATA_HOME, XDG_DATA_DIRS", "where installed applications (the system monitor, sibling apps) are found"},
        {"XDG_RUNTIME_DIR", "where the tray images go for panels that read them from a file"},
    };
    return variables;
}

std::string programUsage() {
    std::string usage =
        "usage: meridune [OPTION…] [vexa:URL…]\n"
        "       meridune shortcut ACTION [ARGUMENT…]\n"
        "\n"
        "Starts Meridune, the menu-bar system monitor, in the desktop's tray. When Meridune already\n"
        "runs in this session, a start hands its vexa: URLs to it (or brings its windows forward)\n"
        "and ends.\n"
        "\n"
        "Options (for this run only; nothing of them is stored):\n"
        "  -VexaVisibleItems LIST  the items, from metric names separated by commas (cpu, memory,\n"
        "                          network, disk, battery, gpu, combined); stored items, preferences\n"
        "                          and rules are neither read nor written\n"
        "  -VexaInterval SECONDS   sample every SECONDS (more than 0, at most 3600)\n"
        "  -VexaLinkDisabled YES   no link with the suite's sibling apps\n"
        "  -h, --help              print this help and end\n"
        "  --version               print the version and end\n"
        "Qt's own options are taken too (-platform, -display, -style, -session, …).\n"
        "\n"
        "URLs:\n"
        "  vexa://settings         open the settings window\n"
        "  vexa://panel/ITEM-ID    open the item's panel\n"
        "  vexa://show/ITEM-ID     show the item (saved, as from its menu)\n"
        "  vexa://hide/ITEM-ID     hide the item (saved)\n"
        "\n"
        "System actions, run by the running Meridune (the session bus starts it when needed):\n";
    // The shortcut command's own usage, under its first line.
    const std::string actions = shortcutUsage();
    // Leaves out the first line of that usage, since the text above has its own. If there were no
    // line break, find would give npos, npos + 1 would wrap to 0 and the whole text would be kept.
    usage += actions.substr(actions.find('\n') + 1);
    usage += "\nEnvironment:\n";
    for (const auto& variable : environmentVariables()) {
        usage += "  ";
        usage += variable.name;
        usage += "\n";
        std::string_view meaning = variable.meaning;
        // Indents each line of the meaning by itself. For "a\nb" the first pass writes "a" and
        // leaves "b"; the second finds no break, writes "b" and leaves nothing, which ends the
        // loop.
        while (!meaning.empty()) {
            const auto end = meaning.find('\n');
            usage += "      ";
            usage += meaning.substr(0, end);
            usage += "\n";
            meaning = end == std::string_view::npos ? std::string_view() : meaning.substr(end + 1);
        }
    }
    return usage;
}

std::string_view usageHint() { return "Try \"meridune --help\" for the usage."; }

}  // namespace vexa
