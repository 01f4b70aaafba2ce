#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vexa/App/CommandLine.h"

using namespace vexa;
using Kind = CommandLineRequest::Kind;

TEST(CommandLine, ReadsWhatAStartIsAskedFor) {
    struct Case {
        std::vector<std::string> arguments;  // after the program's path
        Kind kind;
        std::string problem;
    };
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
        std::vector<std::string> arguments{"/usr/bin/meridune"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto request = CommandLineRequest::read(arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(request.kind, c.kind) << shown;
        EXPECT_EQ(request.problem, c.problem) << shown;
    }
}

TEST(CommandLine, UsageNamesTheArgumentsURLsActionsAndEveryEnvironmentVariable) {
    const std::string usage = programUsage();
    for (const char* expected :
         {"usage: meridune [OPTION", "-VexaVisibleItems", "-VexaInterval", "-VexaLinkDisabled", "--version",
          "vexa://settings", "vexa://panel/ITEM-ID", "vexa://show/ITEM-ID", "vexa://hide/ITEM-ID", "read-metric",
          "select-preset", "set-visibility", "open-panel", "list-items", "MERIDUNE_TRAY_MODE", "MERIDUNE_TRAY_INK",
          "OSTRELLINK_ROOT", "XDG_CONFIG_HOME"})
        EXPECT_NE(usage.find(expected), std::string::npos) << expected;
    for (const auto& variable : environmentVariables())
        EXPECT_NE(usage.find(std::string(variable.name)), std::string::npos) << variable.name;
}
