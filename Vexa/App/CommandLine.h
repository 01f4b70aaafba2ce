#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

/// What a start of the program is asked for, read from its arguments before anything touches the
/// display or the session bus. "meridune shortcut …" is its own command and is not read here.
struct CommandLineRequest {
    enum class Kind {
        run,      // start Meridune (or hand its URLs to the running one)
        help,     // "--help" or "-h": print the usage and end with 0
        version,  // "--version": print the version line and end with 0
        invalid,  // an argument that is not offered: `problem` names it; end with 2
    };
    Kind kind = Kind::run;
    /// One line naming the argument that is not offered (without the program's name).
    std::string problem;
    /// For a run: one line for each launch value, launch argument or URL that the run ignores
    /// (without the program's name), in the order of the arguments. The run goes on without them.
    std::vector<std::string> ignored;

    /// `arguments` is the whole argument list, the program's path first. The first of "--help",
    /// "--version" or an argument that is not offered decides, read left to right; a launch
    /// argument's value is taken whatever it is, as the launch reads it, and what the launch will
    /// leave out of it is named in `ignored`.
    static CommandLineRequest read(const std::vector<std::string>& arguments);
};

/// One environment variable the program reads, for the usage.
struct EnvironmentVariable {
    std::string_view name;
    std::string_view meaning;  // lines apart by "\n"
};

/// Every environment variable that changes what Meridune does (besides Qt's own).
const std::vector<EnvironmentVariable>& environmentVariables();

/// The usage that "--help" prints: the launch arguments, the app's URLs, the shortcut command and
/// the environment variables.
std::string programUsage();

/// The hint printed under a line about an argument that is not offered.
std::string_view usageHint();

}  // namespace vexa
