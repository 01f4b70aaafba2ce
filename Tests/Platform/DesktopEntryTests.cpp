/*
 * Checks how desktop entry files are found, parsed and turned into commands. The path under test
 * leads from environment variables to an ordered list of application folders, from an identifier
 * to the first file of that name, from its text to an entry with split arguments, and from there
 * to the argument list of a program to start. Lookup works on files in temporary folders, while
 * the parsing and command tests pass their text or fields directly. Whatever cannot be started
 * comes back as an empty optional.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/DesktopEntry.h"

using namespace vexa;
using vexa::testing::TempDir;
using Arguments = std::vector<std::string>;

namespace {

// Parent folders come first because an ofstream does not create them. The stream is a temporary,
// so the file is flushed and closed by the end of the statement, before a test looks for it.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Builds a minimal startable entry. The extra lines follow Exec and so still belong to the
// [Desktop Entry] group.
std::string entry(const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=Inspector\nIcon=inspector\nExec=" + exec + "\n" + extra;
}

}  // namespace

TEST(DesktopEntry, ApplicationFoldersFollowTheXDGOrder) {
    auto folders = [](std::map<std::string, std::string> variables) {
        // The environment is passed in as a lookup function, so each case has its own variables
        // and the process environment plays no part. An unset variable is nullopt, distinct from
        // one set to empty text.
        return DesktopEntry::applicationFolders([&](const char* name) -> std::optional<std::string> {
            auto found = variables.find(name);
            if (found == variables.end()) return std::nullopt;
            return found->second;
        });
    };
    using Paths = std::vector<std::filesystem::path>;
    // With only HOME set, the user's folder falls back to .local/share below it and the system
    // folders to the two defaults.
    EXPECT_EQ(folders({{"HOME", "/home/ada"}}), (Paths{"/home/ada/.local/share/applications",
                                                       "/usr/local/share/applications", "/usr/share/applications"}));
    EXPECT_EQ(
        folders(
            {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}, {"XDG_DATA_DIRS", "/opt/share:relative::/usr/share"}}),
        (Paths{"/data/applications", "/opt/share/applications", "/usr/share/applications"}))
        << "relative and empty entries are skipped";
    // Empty variables count as unset. As HOME is missing too, there is no user folder at all and
    // only the system defaults remain.
    EXPECT_EQ(folders({{"XDG_DATA_HOME", ""}, {"XDG_DATA_DIRS", ""}}),
              (Paths{"/usr/local/share/applications", "/usr/share/applications"}));
}

TEST(DesktopEntry, FindsTheFirstEntryOfThatNameThatCanStart) {
    TempDir home, system;
    const std::vector<std::filesystem::path> folders = {home.path() / "applications", system.path() / "applications"};
    write(system.path() / "applications/org.example.Inspector.desktop", entry("inspector --system %u"));
    auto found = DesktopEntry::find("org.example.Inspector", folders);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->location, system.path() / "applications/org.example.Inspector.desktop");
    // The field code %u is still in place: finding an entry only splits its Exec line, and
    // command() fills the codes later.
    EXPECT_EQ(found->exec, (Arguments{"inspector", "--system", "%u"}));

    // The user's own entry comes first, and hiding it hides the application.
    write(home.path() / "applications/org.example.Inspector.desktop", entry("inspector %u", "Hidden=true\n"));
    // The search ends at the hidden entry instead of going on to the system's, which is still
    // there and could start.
    EXPECT_EQ(DesktopEntry::find("org.example.Inspector", folders), std::nullopt);

    // The identifier becomes part of a file name, so empty text, separators, a leading dot and
    // blanks are refused. The second one would otherwise resolve to files that do exist.
    for (const char* identifier : {"", "../applications/org.example.Inspector", ".hidden", "a/b", "org example"})
        EXPECT_EQ(DesktopEntry::find(identifier, folders), std::nullopt) << identifier;
}

TEST(DesktopEntry, ParsesOnlyStartableApplications) {
    struct Case {
        std::string text;
        bool usable;
    };
    // A usable text has a [Desktop Entry] group with Type=Application and an Exec line that
    // splits, holds known field codes and begins with a program rather than a code. Keys of other
    // groups do not count, which is why the text with nothing but an action group fails. If
    // TryExec is given, its program must be found: the plain name "sh" is, the absolute path is
    // not.
    const std::vector<Case> cases = {
        {entry("inspector %u"), true},
        {"# comment\n[Desktop Entry]\n Type = Application \nExec = inspector\n[Desktop Action New]\nExec=other\n",
         true},
        {"[Desktop Entry]\nType=Link\nURL=https://example.com\nExec=inspector\n", false},
        {"[Desktop Action New]\nType=Application\nExec=inspector\n", false},
        {"[Desktop Entry]\nType=Application\n", false},
        {entry("\"unterminated %u"), false},
        {entry("inspector %z"), false},
        {entry(""), false},
        {entry("%u"), false},
        {entry("inspector", "TryExec=/nonexistent/inspector\n"), false},
        {entry("inspector", "TryExec=sh\n"), true},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopEntry::parse(c.text, "/x.desktop").has_value(), c.usable) << c.text;
}

TEST(DesktopEntry, SplitsExecByItsQuotingRules) {
    struct Case {
        std::string exec;
        std::optional<Arguments> arguments;
    };
    // Runs of spaces and tabs separate arguments. Double quotes keep blanks inside one argument,
    // and within them a backslash makes a quote, dollar sign, backslash or backtick literal. An
    // unclosed quote, blank text and an empty program name give no arguments at all.
    const std::vector<Case> cases = {
        {"inspector  --flag\t%U", Arguments{"inspector", "--flag", "%U"}},
        {"\"/opt/My Apps/inspector\" \"a \\\"b\\\" \\$HOME \\\\ \\`x\\`\"",
         Arguments{"/opt/My Apps/inspector", "a \"b\" $HOME \\ `x`"}},
        {"inspector ; rm -rf ~", Arguments{"inspector", ";", "rm", "-rf", "~"}},  // never reaches a shell
        {"\"\"", std::nullopt},
        {"   ", std::nullopt},
        {"inspector \"open", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopEntry::splitExec(c.exec), c.arguments) << c.exec;

    // Value escapes come first: \s is a blank inside the value, and \\ a backslash for the quoting.
    auto parsed = DesktopEntry::parse(entry("\"/opt/a\\sb/run\" --x=\\\\$"), "/x.desktop");
    ASSERT_TRUE(parsed);
    // The second argument passes through both steps. The file holds --x=\\$, the value escape
    // turns that into --x=\$, and the splitter leaves this backslash alone because it stands
    // outside quotes.
    EXPECT_EQ(parsed->exec, (Arguments{"/opt/a b/run", "--x=\\$"}));
}

TEST(DesktopEntry, CommandFillsTheFieldCodes) {
    DesktopEntry e;
    e.location = "/usr/share/applications/i.desktop";
    e.name = "Inspector";
    e.icon = "inspector";
    struct Case {
        Arguments exec;
        std::optional<Arguments> command;
    };
    // The URL fills %u and %U, also in the middle of an argument. %i expands to two arguments,
    // --icon and the icon's name, while %c gives the name, %k the entry's location and %% a
    // percent sign. The codes in the fourth row are accepted but dropped. An unknown code or a
    // lone percent sign at the end refuses the whole command.
    const std::vector<Case> cases = {
        {{"inspector", "%u"}, Arguments{"inspector", "rovoradovide://speed"}},
        {{"inspector", "--open=%U", "%F", "%f"}, Arguments{"inspector", "--open=rovoradovide://speed"}},
        {{"inspector", "%i", "--name=%c", "%k", "100%%"},
         Arguments{"inspector", "--icon", "inspector", "--name=Inspector", "/usr/share/applications/i.desktop",
                   "100%"}},
        {{"inspector", "%d", "%D", "%n", "%N", "%v", "%m"}, Arguments{"inspector"}},
        {{"inspector"}, Arguments{"inspector"}},
        {{"inspector", "%x"}, std::nullopt},
        {{"inspector", "50%"}, std::nullopt},
        {{"%u"}, std::nullopt},  // the URL never becomes the program
    };
    for (const auto& c : cases) {
        e.exec = c.exec;
        EXPECT_EQ(e.command("rovoradovide://speed"), c.command) << c.exec.back();
    }
    // Without an icon %i has to vanish altogether, or a bare --icon would take the next argument
    // as its value.
    e.icon.clear();
    e.exec = {"inspector", "%i"};
    EXPECT_EQ(e.command("x://y"), (Arguments{"inspector"}));
}

TEST(DesktopEntry, LaunchCommandOpensNothing) {
    DesktopEntry e;
    e.location = "/usr/share/applications/m.desktop";
    e.name = "Monitor";
    e.icon = "monitor";
    struct Case {
        Arguments exec;
        std::optional<Arguments> command;
    };
    // Name and icon are filled in as before, but the codes for URLs and files have nothing to
    // stand for. Inside a longer argument such a code becomes empty text, so "--open=%u" leaves
    // "--open=". An unknown code still refuses the command.
    const std::vector<Case> cases = {
        // A code that is the whole argument vanishes instead of leaving an empty argument.
        {{"monitor", "%u"}, Arguments{"monitor"}},
        {{"monitor", "%U", "--new-window", "%F"}, Arguments{"monitor", "--new-window"}},
        {{"monitor", "--open=%u"}, Arguments{"monitor", "--open="}},
        {{"monitor", "%i", "--name=%c"}, Arguments{"monitor", "--icon", "monitor", "--name=Monitor"}},
        {{"monitor", "%x"}, std::nullopt},
    };
    for (const auto& c : cases) {
        e.exec = c.exec;
        EXPECT_EQ(e.launchCommand(), c.command) << c.exec.back();
    }
}
