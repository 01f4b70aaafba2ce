/*
 * Checks the functions that read settings out of the argument list and the environment. Three
 * tables go through withProgram into LaunchArguments::parse, for the item list, the interval and
 * the link switch; the lookup by name, the test host check and the URL filter are called directly.
 * Bad input shows up in the result, as an empty optional, a shorter list or false, and not as an
 * error.
 */
#include "Vexa/App/LaunchArguments.h"

#include <gtest/gtest.h>

#include <map>

namespace vexa {
namespace {

using Args = std::vector<std::string>;

Args withProgram(Args rest) {
    rest.insert(rest.begin(), "/usr/bin/meridune");
    return rest;
}

// The element after the name is returned unchecked, even when it is itself an option name. No
// match and a match at the end both give nullopt.
TEST(LaunchArguments, ArgumentTakesTheValueAfterTheFirstExactName) {
    struct Case {
        Args args;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"-VexaInterval", "5"}, "5"},
        {{"-VexaInterval", "5", "-VexaInterval", "1"}, "5"},
        {{"-VexaInterval"}, std::nullopt},                      // last: no value
        {{"-VexaInterval", "-VexaInterval"}, "-VexaInterval"},  // the element after the first
        {{"-vexainterval", "5"}, std::nullopt},
        {{"--VexaInterval", "5"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(argument("-VexaInterval", withProgram(c.args)), c.expected) << ::testing::PrintToString(c.args);
    }
}

TEST(LaunchArguments, VisibleItemsKeepKnownNamesInOrder) {
    using enum MetricID;
    struct Case {
        Args args;
        // Keeps two cases apart: nullopt when no list was given, and an empty vector when a list
        // was given but held no known name.
        std::optional<std::vector<MetricID>> expected;
    };
    // Repeats stay: disk,cpu,disk, gives three entries, and the piece after the last comma adds
    // none.
    const std::vector<Case> cases = {
        {{"-VexaVisibleItems", "cpu,,memory,bogus,network"}, std::vector{cpu, memory, network}},
        {{"-VexaVisibleItems", "CPU"}, std::vector<MetricID>{}},  // names are case-sensitive; still a launch list
        {{"-VexaVisibleItems", ""}, std::vector<MetricID>{}},
        {{"-VexaVisibleItems", "disk,cpu,disk,"}, std::vector{disk, cpu, disk}},
        {{"-VexaVisibleItems", "gpu", "-VexaVisibleItems", "cpu"}, std::vector{gpu}},
        {{"-VexaVisibleItems"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchArguments::parse(withProgram(c.args)).visibleItems, c.expected)
            << ::testing::PrintToString(c.args);
    }
}

// Whole means that the full text must be a number: 0.5 passes, 2s doesn't.
TEST(LaunchArguments, IntervalMustBeAWholeNumberAboveZeroAndAtMostAnHour) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // Comparisons of nan with the limits are false, so a check that only refuses values too low or
    // too high would let it through. 1e400 is more than a double can hold. A plus sign is taken,
    // as in +3, but needs a number after it.
    const std::vector<Case> cases = {
        {"0.5", 0.5}, {"2", 2.0},     {"1e1", 10.0}, {"3600", 3600.0}, {"+3", 3.0}, {"0", {}},    {"-1", {}},
        {"3601", {}}, {"3600.5", {}}, {"inf", {}},   {"nan", {}},      {"abc", {}}, {"2s", {}},   {" 2", {}},
        {"", {}},     {"0,5", {}},    {"1e400", {}}, {"--1", {}},      {"+", {}},   {"0x10", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchArguments::parse(withProgram({"-VexaInterval", c.text})).interval, c.expected) << c.text;
    }
    EXPECT_EQ(LaunchArguments::parse(withProgram({"-VexaInterval", "1", "-VexaInterval", "5"})).interval, 1.0);
    EXPECT_EQ(LaunchArguments::parse(withProgram({"-VexaLinkDisabled", "YES", "-VexaInterval"})).interval,
              std::nullopt);
}

TEST(LaunchArguments, LinkIsDisabledOnlyByYesInAnyCase) {
    struct Case {
        Args args;
        bool expected;
    };
    // The value must match in full: the trailing space in the sixth row is enough to give false.
    const std::vector<Case> cases = {
        {{"-VexaLinkDisabled", "YES"}, true},   {{"-VexaLinkDisabled", "yes"}, true},
        {{"-VexaLinkDisabled", "yEs"}, true},   {{"-VexaLinkDisabled", "1"}, false},
        {{"-VexaLinkDisabled", "true"}, false}, {{"-VexaLinkDisabled", "YES "}, false},
        {{"-VexaLinkDisabled"}, false},         {{"YES", "-VexaLinkDisabled"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchArguments::parse(withProgram(c.args)).linkDisabled, c.expected)
            << ::testing::PrintToString(c.args);
    }
}

TEST(LaunchArguments, EitherTestHostVariableMarksAUnitTestHost) {
    using Environment = std::map<std::string, std::string>;
    const std::vector<std::pair<Environment, bool>> cases = {
        {{}, false},
        {{{"XCTestConfigurationFilePath", "/tmp/x"}}, true},
        {{{"XCTestSessionIdentifier", ""}}, true},  // set, even when empty
        {{{"XCTEST_SESSION", "1"}, {"HOME", "/root"}}, false},
    };
    for (const auto& [environment, expected] : cases) {
        // Works like getenv: null for an unset name, a pointer for a set one, which is how a set
        // but empty variable can still count. The pointer belongs to the map's string and is valid
        // while the row exists.
        const auto lookup = [&](const char* name) -> const char* {
            const auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(isUnitTestHost(lookup), expected) << ::testing::PrintToString(environment);
    }
}

// The scheme matches whatever its case, and the URL comes back as written. The list goes in
// without withProgram, so its first element stands for the path and is left out although it has
// the scheme.
TEST(LaunchArguments, AppURLsAreTheArgumentsOfTheOwnScheme) {
    EXPECT_EQ(
        appURLs({"vexa://settings", "vexa://panel/A", "-VexaInterval", "2", "VEXA://show/B", "https://x", "vexa"}),
        (Args{"vexa://panel/A", "VEXA://show/B"}));  // the program's path is never one
    EXPECT_TRUE(appURLs({"/usr/bin/meridune"}).empty());
}

}  // namespace
}  // namespace vexa
