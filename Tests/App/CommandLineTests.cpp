/*
 * Checks how a command line is judged at the start: CommandLineRequest::read turns the arguments
 * into a kind, a problem text and a list of ignored values. Two tests are tables whose rows go
 * through a loop that puts the program's path in front, because the reader expects the whole
 * argument list. The second table also runs LaunchArguments::parse on the given arguments and on a
 * cleaned list, which ties the messages to what the launch really uses. The last test searches the
 * usage text for names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vexa/App/CommandLine.h"
#include "Vexa/App/LaunchArguments.h"

using namespace vexa;
using Kind = CommandLineRequest::Kind;

TEST(CommandLine, ReadsWhatAStartIsAskedFor) {
    struct Case {
        std::vector<std::string> arguments;  // after the program's path
        Kind kind;
        std::string problem;
    };
    // An option that takes a value uses up the next element too. In -VexaInterval --help the
    // second element is a value, so the start stays a run. -h before --bogus gives help, the other
    // order gives invalid. In the last row the two control bytes each turn into one question mark,
    // and the printable ]0;x between them stays.
    const std::vector<Case> cases = {
        {{}, Kind::run, ""},
        {{"vexa://settings", "VEXA://panel/mbi-a"}, Kind::run, ""},
        // A launch argument's value is taken whatever it is, as the launch reads it.
        {{"-VexaVisibleItems", "cpu,network", "-VexaInterval", "--help", "-VexaLinkDisabled", "YES"}, Kind::run, ""},
        {{"-VexaInterval"}, Kind::run, ""},
        // Qt's own options, with their values, in either spelling.
        {{"-platform", "xcb", "--display", ":1", "-reverse", "-session", "1a2b"}, Kind::run, ""},
        {{"--help"}, Kind::help, ""},
        {{"-h", "--bogus"}, Kind::help, ""},
        {{"vexa://settings", "--version"}, Kind::version, ""},
        // The first that decides wins.
        {{"--bogus", "--help"}, Kind::invalid, "unknown argument \"--bogus\""},
        {{"-VexaIntervall", "2"}, Kind::invalid, "unknown argument \"-VexaIntervall\""},
        {{"settings"}, Kind::invalid, "unknown argument \"settings\""},
        {{"-vexavisibleitems", "cpu"}, Kind::invalid, "unknown argument \"-vexavisibleitems\""},
        // "shortcut" is a command only in the first place.
        {{"vexa://settings", "shortcut"}, Kind::invalid, "unknown argument \"shortcut\""},
        {{"-v"}, Kind::invalid, "unknown argument \"-v\""},
        {{""}, Kind::invalid, "unknown argument \"\""},
        // Nothing the terminal would act on is echoed.
        {{"\x1b]0;x\x07"}, Kind::invalid, "unknown argument \"?]0;x?\""},
    };
    for (const auto& c : cases) {
        // The path must be there: a bare word such as settings counts as an unknown argument, and
        // the first element is exempt from that.
        std::vector<std::string> arguments{"/usr/bin/meridune"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto request = CommandLineRequest::read(arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(request.kind, c.kind) << shown;
        EXPECT_EQ(request.problem, c.problem) << shown;
    }
}

// A launch value or URL that the run leaves out is named, one line each, in the order given; the
// run goes on, and the launch reads the same as if it had not been given.
TEST(CommandLine, NamesEveryValueTheRunIgnoresAndRunsWithoutIt) {
    // Tail of the message for an unknown item name. It spells out the accepted names in order, so
    // a change to that list in the message needs the same change here.
    const std::string metrics =
        "not a metric name (cpu, memory, network, disk, battery, gpu, sensors, power, processes, netproc, combined)";
    const std::string interval = ": not a number of seconds above 0 and at most 3600; the preference applies";
    struct Case {
        std::vector<std::string> arguments;  // after the program's path
        // An item list without one known name keeps its option here, since it is still a launch
        // list and differs from no option at all.
        std::vector<std::string> clean;      // what the run then reads as
        std::vector<std::string> ignored;
    };
    // For cpu,Memory,,disk,x, the pieces are cpu, Memory, nothing, disk, x and nothing. Memory
    // fails on its capital and x is unknown, so two messages come out; the empty pieces go without
    // one, and the list reads as cpu,disk. In the row with -1, the dash doesn't make it an option,
    // as it stands where the interval's value belongs.
    const std::vector<Case> cases = {
        {{"-VexaInterval", "0"}, {}, {"ignored -VexaInterval \"0\"" + interval}},
        {{"-VexaInterval", "abc"}, {}, {"ignored -VexaInterval \"abc\"" + interval}},
        {{"-VexaInterval", "3601"}, {}, {"ignored -VexaInterval \"3601\"" + interval}},
        {{"-VexaInterval", "nan"}, {}, {"ignored -VexaInterval \"nan\"" + interval}},
        {{"-VexaInterval", ""}, {}, {"ignored -VexaInterval \"\"" + interval}},
        {{"-VexaInterval"}, {}, {"ignored -VexaInterval: it has no value"}},
        {{"-VexaVisibleItems", "cpu", "-VexaInterval"},
         {"-VexaVisibleItems", "cpu"},
         {"ignored -VexaInterval: it has no value"}},
        {{"-VexaVisibleItems"}, {}, {"ignored -VexaVisibleItems: it has no value"}},
        {{"-VexaLinkDisabled"}, {}, {"ignored -VexaLinkDisabled: it has no value"}},
        {{"-VexaVisibleItems", "bogus"},
         {"-VexaVisibleItems", ""},
         {"ignored \"bogus\" in -VexaVisibleItems: " + metrics}},
        {{"-VexaVisibleItems", "cpu,Memory,,disk,x,"},
         {"-VexaVisibleItems", "cpu,disk"},
         {"ignored \"Memory\" in -VexaVisibleItems: " + metrics, "ignored \"x\" in -VexaVisibleItems: " + metrics}},
        {{"-VexaInterval", "2", "-VexaInterval", "5"},
         {"-VexaInterval", "2"},
         {"ignored -VexaInterval \"5\": given again, and only the first counts"}},
        {{"vexa://bogus"}, {}, {"ignored \"vexa://bogus\": not one of Meridune's URLs (see \"meridune --help\")"}},
        {{"vexa://panel/nope", "vexa://settings"},
         {"vexa://settings"},
         {"ignored \"vexa://panel/nope\": not one of Meridune's URLs (see \"meridune --help\")"}},
        // In the order given, whatever their kinds; nothing the terminal would act on is echoed.
        {{"vexa://x", "-VexaInterval", "-1", "-VexaVisibleItems", "gpu,\x1b[2J"},
         {"-VexaVisibleItems", "gpu"},
         {"ignored \"vexa://x\": not one of Meridune's URLs (see \"meridune --help\")",
          "ignored -VexaInterval \"-1\"" + interval, "ignored \"?[2J\" in -VexaVisibleItems: " + metrics}},
        // What the run takes whole is not named.
        {{"-VexaInterval", "0.5", "-VexaVisibleItems", "cpu,,network,", "-VexaLinkDisabled", "no", "VEXA://settings",
          "vexa://hide/mbi-a"},
         {"-VexaInterval", "0.5", "-VexaVisibleItems", "cpu,,network,", "-VexaLinkDisabled", "no", "VEXA://settings",
          "vexa://hide/mbi-a"},
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"/usr/bin/meridune"}, clean{"/usr/bin/meridune"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        clean.insert(clean.end(), c.clean.begin(), c.clean.end());
        const auto request = CommandLineRequest::read(arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        // A bad value doesn't stop the start, unlike an unknown argument, which makes the request
        // invalid.
        EXPECT_EQ(request.kind, Kind::run) << shown;
        EXPECT_EQ(request.ignored, c.ignored) << shown;

        // The expected launch is parsed from the cleaned list instead of being written out, so the
        // rows hold whatever defaults the parser has.
        const auto launch = LaunchArguments::parse(arguments), expected = LaunchArguments::parse(clean);
        EXPECT_EQ(launch.visibleItems, expected.visibleItems) << shown;
        EXPECT_EQ(launch.interval, expected.interval) << shown;
        EXPECT_EQ(launch.linkDisabled, expected.linkDisabled) << shown;
    }
    // A start that ends at once names nothing.
    EXPECT_TRUE(CommandLineRequest::read({"meridune", "-VexaInterval", "0", "--help"}).ignored.empty());
    EXPECT_TRUE(CommandLineRequest::read({"meridune", "vexa://bogus", "--bogus"}).ignored.empty());
}

TEST(CommandLine, UsageNamesTheArgumentsURLsActionsAndEveryEnvironmentVariable) {
    const std::string usage = programUsage();
    for (const char* expected :
         {"usage: meridune [OPTION", "-VexaVisibleItems", "-VexaInterval", "-VexaLinkDisabled", "--version",
          "vexa://settings", "vexa://panel/ITEM-ID", "vexa://show/ITEM-ID", "vexa://hide/ITEM-ID", "read-metric",
          "select-preset", "set-visibility", "open-panel", "list-items", "MERIDUNE_TRAY_MODE", "MERIDUNE_TRAY_INK",
          "OSTRELLINK_ROOT", "XDG_CONFIG_HOME"})
        EXPECT_NE(usage.find(expected), std::string::npos) << expected;
    // Walks the program's own table, so a variable added there but not to the usage text fails;
    // the fixed names above also catch one dropped from both.
    for (const auto& variable : environmentVariables())
        EXPECT_NE(usage.find(std::string(variable.name)), std::string::npos) << variable.name;
}
