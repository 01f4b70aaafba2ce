// The command line of a start, arguments separated by NUL bytes as the kernel hands them over:
// the interval is a usable one or none, every URL handed to the running instance is one of the
// app's scheme, and what the run leaves out of a launch value is named, and nothing else.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Vexa/App/LaunchArguments.h"

using namespace vexa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (const char c : fuzz::text(data, size)) {
        if (c == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    const auto launch = LaunchArguments::parse(arguments);
    if (launch.interval) {
        fuzz::check(std::isfinite(*launch.interval) && *launch.interval > 0 && *launch.interval <= 3600,
                    "an interval from the command line is above 0 and at most an hour");
    }
    if (const auto value = argument("-VexaInterval", arguments)) {
        fuzz::check(ignoredInLaunchValue("-VexaInterval", *value).empty() == launch.interval.has_value(),
                    "an interval is named as ignored exactly when the run does without it");
    }
    if (const auto value = argument("-VexaVisibleItems", arguments)) {
        std::size_t names = 0;
        std::size_t start = 0;
        while (start <= value->size()) {
            const auto comma = std::min(value->find(',', start), value->size());
            if (comma > start) ++names;
            start = comma + 1;
        }
        fuzz::check(launch.visibleItems &&
                        ignoredInLaunchValue("-VexaVisibleItems", *value).size() == names - launch.visibleItems->size(),
                    "every item name the run leaves out is named once, and no other");
    }
    for (const auto& url : appURLs(arguments)) {
        fuzz::check(url.size() >= 5 && (url[0] | 0x20) == 'v' && (url[1] | 0x20) == 'e' && (url[2] | 0x20) == 'x' &&
                        (url[3] | 0x20) == 'a' && url[4] == ':',
                    "only URLs of the app's scheme are handed on");
    }
    return 0;
}
