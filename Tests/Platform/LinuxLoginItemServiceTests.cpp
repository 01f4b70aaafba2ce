/*
 * Checks the starting of a program at login through desktop entry files in autostart folders.
 * Registering writes the user's entry; unregistering removes it or, when a system folder holds an
 * entry of the same name, replaces it with one marked Hidden. Status is read back from those
 * files. The fixture supplies temporary folders, and two small readers undo the entry's two layers
 * of escaping, first the string escapes and then the quoting, so tests compare program paths and
 * not raw text.
 */
#include "Vexa/Platform/Linux/LinuxLoginItemService.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Support/TestPaths.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A file that is missing gives an empty string just like an empty one, so tests that care about
// the difference ask fs::exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The keys of an entry's [Desktop Entry] group with the file format's string escapes undone, read
// the way a desktop reads them.
std::map<std::string, std::string> entryKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // A header switches the group on or off, so keys of a later group such as a desktop
            // action are not taken for the entry's own.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        // The split is at the first '=', so a value may hold more of them.
        const auto equals = line.find('=');
        std::string value;
        for (std::size_t i = equals + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                // A character that is not one of the four letters stands for itself, so two
                // backslashes become one. In a file, \\$ turns into \$ here and into $ in
                // execArguments.
                value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
            } else {
                value += line[i];
            }
        }
        // When a key occurs twice, the later value wins.
        keys[line.substr(0, equals)] = value;
    }
    return keys;
}

// An Exec value split into arguments by the quoting rules, with "%%" read as "%".
std::vector<std::string> execArguments(const std::string& exec) {
    std::vector<std::string> arguments;
    std::string current;
    // Whether an argument has begun is tracked apart from its text, so that an empty pair of
    // quotes still counts as an argument while a run of spaces adds none.
    bool quoted = false, inArgument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // Tested before the quoting rules, since "%%" stands for one '%' inside quotes as well as
        // outside.
        if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            current += '%';
            ++i;
            inArgument = true;
        } else if (quoted && c == '\\' && i + 1 < exec.size()) {
            // A backslash escapes the next character only inside quotes. Outside them it is taken
            // as it is.
            current += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == ' ' && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no space after it to end it.
    if (inArgument) arguments.push_back(current);
    return arguments;
}

// The members are initialized in the order they are declared, so root must come before locations
// and locations before userEntry. Each test gets its own fixture object and thus a new root in
// which none of the autostart folders exists yet.
struct AutostartTest : ::testing::Test {
    TempDir root;
    AutostartLocations locations{root.path() / "home/.config/autostart",
                                 {root.path() / "etc/xdg/autostart", root.path() / "usr/etc/xdg/autostart"}};
    fs::path userEntry = locations.userFolder / "vaz.uvarudorerur.vexa.desktop";

    LinuxLoginItemService service(std::string program = "/usr/bin/meridune") { return {locations, program}; }
};

TEST(DesktopExecValue, QuotesAndEscapesByTheDesktopEntryRules) {
    struct Case {
        std::string path;
        std::string value;
    };
    // Quoting puts a backslash before a quote, '$', '`' or backslash, then the string escape
    // doubles each backslash. So a quote becomes \\" and a single backslash becomes four. A '%' is
    // doubled to keep it from being read as a field code, and that alone needs no quotes.
    const Case cases[] = {
        {"/usr/bin/meridune", "/usr/bin/meridune"},
        {"/opt/My Apps/meridune", R"("/opt/My Apps/meridune")"},
        {R"(/opt/"x"/m)", R"("/opt/\\"x\\"/m")"},
        {R"(/opt/a\b)", R"("/opt/a\\\\b")"},
        {"/opt/$HOME/`id`", R"("/opt/\\$HOME/\\`id\\`")"},
        {"/opt/it's;(x)", "\"/opt/it's;(x)\""},
        {"/opt/100%/m", "/opt/100%%/m"},
        {"/opt/100% sure/m", R"("/opt/100%% sure/m")"},
        {"/opt/ünï/m", "/opt/ünï/m"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopExecValue(c.path), c.value) << c.path;

    // Control characters and bytes that are not valid UTF-8 have no form in an entry, so there is
    // no value at all. The length 8 keeps the embedded zero byte, at which the string would
    // otherwise end.
    for (std::string path : {std::string("/opt/a\nb"), std::string("/opt/a\tb"), std::string("/opt/a\x7f"),
                             std::string("/opt/a\rb"), std::string("/opt/a\0b", 8), std::string("/opt/\xff/m"),
                             std::string("/opt/\xc3"), std::string("/opt/\xed\xa0\x80")})
        EXPECT_EQ(desktopExecValue(path), std::nullopt) << ::testing::PrintToString(path);
}

TEST_F(AutostartTest, RegisteringWritesAnEntryThatStartsExactlyThisProgram) {
    const std::string programs[] = {
        "/usr/bin/meridune",
        "/opt/My Apps/meridune",
        R"(/home/a "quoted" 'dir'/b\c/$x/`y`/100%/meridune)",
    };
    for (const auto& program : programs) {
        // Removes the entry of the program before, so that each round starts unregistered.
        fs::remove_all(root.path() / "home");
        auto item = service(program);
        ASSERT_EQ(item.status(), LoginItemStatus::notRegistered);

        item.registerItem();
        EXPECT_EQ(item.status(), LoginItemStatus::enabled) << program;

        const auto keys = entryKeys(readFile(userEntry));
        EXPECT_EQ(keys.at("Type"), "Application");
        EXPECT_EQ(keys.at("Name"), "Meridune");
        // The value must come back as exactly one argument equal to the path. A missed quote would
        // split it at a space, and a missed escape would change it.
        EXPECT_EQ(execArguments(keys.at("Exec")), std::vector<std::string>{program}) << keys.at("Exec");
        EXPECT_EQ(keys.count("Hidden"), 0u);
        // The file was renamed into place: nothing else is left in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(locations.userFolder), fs::directory_iterator()), 1);
    }
}

TEST_F(AutostartTest, AProgramPathTheEntryCannotSayIsNotRegistered) {
    // The newline in the first path would end the Exec line and turn the rest into a key of its
    // own. A relative path would depend on the folder the desktop starts it from.
    for (std::string program :
         {std::string("/opt/evil\nX-Injected=1/meridune"), std::string("relative/meridune"), std::string()}) {
        auto item = service(program);
        try {
            item.registerItem();
            // Reached only when registerItem returns without throwing.
            ADD_FAILURE() << "registered " << ::testing::PrintToString(program);
        } catch (const LoginItemError& error) {
            EXPECT_EQ(error.domain(), LoginItemError::loginItemDomain);
            EXPECT_EQ(error.code(), LoginItemError::invalidProgramPath);
        }
        // A refused path must leave nothing behind, not even a partial entry.
        EXPECT_FALSE(fs::exists(userEntry));
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    }
}

TEST_F(AutostartTest, UnregisteringRemovesTheUsersEntry) {
    auto item = service();
    item.registerItem();
    // A second registration replaces the entry in place.
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    item.unregisterItem();
    EXPECT_FALSE(fs::exists(userEntry));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Nothing to remove is not a failure.
    EXPECT_NO_THROW(item.unregisterItem());
    // With no system entry to mask, no hidden entry is written. The folder itself stays.
    EXPECT_TRUE(fs::is_empty(locations.userFolder));
}

TEST_F(AutostartTest, ASystemWideEntryIsMaskedByAHiddenUserEntry) {
    // The entry is put in the second system folder, so looking at the first one alone would miss
    // it.
    writeFile(locations.systemFolders[1] / "vaz.uvarudorerur.vexa.desktop",
              "[Desktop Entry]\nType=Application\nName=Meridune\nExec=/usr/bin/meridune\n");
    auto item = service();
    // The packaged entry starts the program until the user's entry hides it.
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // Deleting the user's file could not stop the packaged entry, so a user entry has to be
    // written even though none existed.
    item.unregisterItem();
    ASSERT_TRUE(fs::exists(userEntry));
    auto keys = entryKeys(readFile(userEntry));
    EXPECT_EQ(keys.at("Hidden"), "true");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    item.registerItem();
    keys = entryKeys(readFile(userEntry));
    EXPECT_EQ(keys.count("Hidden"), 0u);
    EXPECT_EQ(execArguments(keys.at("Exec")), std::vector<std::string>{"/usr/bin/meridune"});
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // Plain removal would let the packaged entry show through again, so the user's entry goes back
    // to being a mask.
    item.unregisterItem();
    EXPECT_EQ(entryKeys(readFile(userEntry)).at("Hidden"), "true");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST_F(AutostartTest, StatusReadsTheHiddenKeyOfTheEntryGroupOnly) {
    struct Case {
        std::string entry;
        LoginItemStatus status;
    };
    // Spaces around '=' and a trailing carriage return are ignored, but the key must match in full
    // and in case. An entry without Hidden=true in its own group counts as enabled, even when the
    // file is empty.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=m\nHidden=true\n", LoginItemStatus::notRegistered},
        {"# comment\n[Desktop Entry]\nHidden = true\r\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nHidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nhidden=true\nNoHidden=true\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=m\n[Desktop Action x]\nHidden=true\n", LoginItemStatus::enabled},
        {"", LoginItemStatus::enabled},
    };
    for (const auto& c : cases) {
        writeFile(userEntry, c.entry);
        EXPECT_EQ(service().status(), c.status) << ::testing::PrintToString(c.entry);
    }
}

TEST_F(AutostartTest, FailuresToWriteOrRemoveAreReported) {
    // A file where the autostart folder should be: nothing can be written below it.
    writeFile(locations.userFolder, "not a folder");
    auto item = service();
    try {
        item.registerItem();
        ADD_FAILURE() << "registered below a file";
    } catch (const LoginItemError& error) {
        // The failure comes from the system, so the error carries a POSIX code. Which one it is
        // depends on the call that failed, so the test only asks that it is not zero.
        EXPECT_EQ(error.domain(), LoginItemError::posixDomain);
        EXPECT_NE(error.code(), 0);
    }
    EXPECT_EQ(readFile(locations.userFolder), "not a folder");

    // A folder in the entry's place cannot be removed as an entry.
    fs::remove(locations.userFolder);
    // The folder is not empty, so a plain remove fails on it. A recursive one would succeed and
    // delete the user's files, which the check on "inside" rules out.
    fs::create_directories(userEntry / "inside");
    EXPECT_THROW(item.unregisterItem(), LoginItemError);
    EXPECT_TRUE(fs::exists(userEntry / "inside"));

    // Without any user config folder there is no place for the item at all.
    LinuxLoginItemService homeless({{}, locations.systemFolders}, "/usr/bin/meridune");
    EXPECT_EQ(homeless.status(), LoginItemStatus::notFound);
    EXPECT_THROW(homeless.registerItem(), LoginItemError);
    EXPECT_THROW(homeless.unregisterItem(), LoginItemError);
}

TEST(AutostartLocations, FollowTheBaseDirectoryVariables) {
    struct Case {
        std::map<std::string, std::string> environment;
        AutostartLocations expected;
    };
    // XDG_CONFIG_HOME takes the place of HOME/.config. The folders in XDG_CONFIG_DIRS keep their
    // order, and a trailing slash makes no difference. "rel::/c" loses its relative and its empty
    // part and leaves /c. With no usable value the system list falls back to /etc/xdg, while the
    // user folder stays empty.
    const Case cases[] = {
        {{{"HOME", "/home/u"}}, {"/home/u/.config/autostart", {"/etc/xdg/autostart"}}},
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_CONFIG_DIRS", "/a:/b/"}},
         {"/cfg/autostart", {"/a/autostart", "/b/autostart"}}},
        // Relative and empty values are not valid and are passed over.
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_CONFIG_DIRS", "rel::/c"}},
         {"/home/u/.config/autostart", {"/c/autostart"}}},
        {{{"XDG_CONFIG_HOME", ""}, {"XDG_CONFIG_DIRS", ""}}, {{}, {"/etc/xdg/autostart"}}},
        {{{"HOME", "home"}}, {{}, {"/etc/xdg/autostart"}}},
    };
    for (const auto& c : cases) {
        // The variables are passed in as a map, so the test does not have to change the
        // environment of its own process.
        const auto locations = autostartLocations(c.environment);
        EXPECT_EQ(locations.userFolder, c.expected.userFolder);
        EXPECT_EQ(locations.systemFolders, c.expected.systemFolders);
    }
}

TEST(AutostartLive, TheRunningProgramAndItsFoldersAreFound) {
    const auto item = LinuxLoginItemService::forCurrentProcess();
    // Only read: a test never touches the real autostart folder.
    const auto status = item->status();
    // Whether the program is registered depends on the machine, so only the one status that must
    // not occur is ruled out.
    EXPECT_NE(status, LoginItemStatus::requiresApproval);
    if (std::getenv("HOME")) {
        EXPECT_FALSE(item->locations().userFolder.empty());
    }
    EXPECT_FALSE(item->locations().systemFolders.empty());
    // registerItem refuses a relative path, so the path found for the running program has to be
    // absolute.
    EXPECT_TRUE(fs::path(item->programPath()).is_absolute());
    EXPECT_TRUE(fs::is_regular_file(item->programPath()));
}

}  // namespace
}  // namespace vexa
