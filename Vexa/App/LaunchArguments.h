#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vexa/MetricsEngine/MetricID.h"

namespace vexa {

/// The element that follows the first element equal to `name` (exact, case-sensitive); none when
/// no element equals it or the first that does is the last. Later occurrences are never looked at.
std::optional<std::string> argument(std::string_view name, const std::vector<std::string>& arguments);

/// What the command line changes for one run; nothing of it is ever stored.
struct LaunchArguments {
    /// "-VexaVisibleItems": the items of this run, from comma-separated metric names (unknown ones
    /// dropped, duplicates kept, possibly empty). Present means the run neither reads nor writes the
    /// stored items, preferences or rules.
    std::optional<std::vector<MetricID>> visibleItems;
    /// "-VexaInterval": the sampling interval of this run in seconds, when the whole text is a
    /// number above 0 and at most 3600; otherwise none and the preference applies.
    std::optional<double> interval;
    /// "-VexaLinkDisabled" followed by "YES" in any letter case: no suite link this run.
    bool linkDisabled = false;

    /// `arguments` is the whole argument list, the program's path first.
    static LaunchArguments parse(const std::vector<std::string>& arguments);
};

/// What the launch leaves out of the value of the launch argument `name` ("-VexaVisibleItems",
/// "-VexaInterval" or "-VexaLinkDisabled"), one line for each piece it ignores (without the
/// program's name); empty when it takes the whole value.
std::vector<std::string> ignoredInLaunchValue(std::string_view name, std::string_view value);

/// Whether the process runs inside a unit-test host, which the launch must leave alone: either of
/// the host's two environment variables is set. `environment` looks a variable up (as getenv does).
bool isUnitTestHost(const std::function<const char*(const char*)>& environment);

/// The URLs of the app's own scheme ("vexa:", scheme in any letter case) among the arguments after
/// the program's path, in order; they are what a start hands to the running instance.
std::vector<std::string> appURLs(const std::vector<std::string>& arguments);

}  // namespace vexa
