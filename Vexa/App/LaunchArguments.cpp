/*
 * Picks the settings of one run out of the raw argument list and explains which parts of a value
 * it will not use. A lookup takes the first matching name and the element after it, whatever that
 * is. Parsing and explaining apply the same number range and the same metric names in separate
 * code, so a change to one needs the same change in the other.
 */
#include "Vexa/App/LaunchArguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vexa {
namespace {

constexpr double longestInterval = 3600;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

/// The whole text as a number, in the C locale's notation whatever the user's locale is.
std::optional<double> wholeNumber(std::string_view text) {
    // from_chars takes no leading "+", so one is dropped and "+2.5" reads as 2.5. "+-5" keeps its
    // plus and fails; without the check it would pass as -5.
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Any text left over means this is no number: "5s" stops at the "s" and gives none. "inf" and
    // "nan" do parse, which is why the callers also test isfinite.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::vector<MetricID> metricList(std::string_view text) {
    std::vector<MetricID> ids;
    while (true) {
        const auto comma = text.find(',');
        // On the last piece `comma` is npos and substr takes the rest, so that name is handled
        // before the loop ends.
        if (auto id = metricIDFromRaw(text.substr(0, comma))) ids.push_back(*id);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return ids;
}

}  // namespace

std::optional<std::string> argument(std::string_view name, const std::vector<std::string>& arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), name);
    if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
    return *std::next(found);
}

std::vector<std::string> ignoredInLaunchValue(std::string_view name, std::string_view value) {
    std::vector<std::string> lines;
    const std::string quoted = "\"" + std::string(value) + "\"";
    if (name == "-VexaInterval") {
        const auto seconds = wholeNumber(value);
        // Must stay the same test as in parse, or the message would disagree with the interval the
        // run uses.
        if (!(seconds && std::isfinite(*seconds) && *seconds > 0 && *seconds <= longestInterval))
            lines.push_back("ignored -VexaInterval " + quoted +
                            ": not a number of seconds above 0 and at most 3600; the preference applies");
    } else if (name == "-VexaVisibleItems") {
        // Empty pieces ("cpu,,disk", a trailing comma) are no names at all and go without a word.
        std::string known;
        for (MetricID id : allMetricIDs) known += (known.empty() ? "" : ", ") + std::string(toRaw(id));
        while (true) {
            const auto comma = value.find(',');
            const std::string_view piece = value.substr(0, comma);
            if (!piece.empty() && !metricIDFromRaw(piece))
                lines.push_back("ignored \"" + std::string(piece) + "\" in -VexaVisibleItems: not a metric name (" +
                                known + ")");
            if (comma == std::string_view::npos) break;
            value.remove_prefix(comma + 1);
        }
    }
    return lines;
}

LaunchArguments LaunchArguments::parse(const std::vector<std::string>& arguments) {
    LaunchArguments result;
    // A list without any known name still sets visibleItems, to an empty list; that is not the
    // same as the argument being absent.
    if (const auto items = argument("-VexaVisibleItems", arguments)) result.visibleItems = metricList(*items);
    if (const auto text = argument("-VexaInterval", arguments)) {
        const auto seconds = wholeNumber(*text);
        if (seconds && std::isfinite(*seconds) && *seconds > 0 && *seconds <= longestInterval)
            result.interval = seconds;
    }
    if (const auto disabled = argument("-VexaLinkDisabled", arguments))
        result.linkDisabled = equalsIgnoringCase(*disabled, "YES");
    return result;
}

bool isUnitTestHost(const std::function<const char*(const char*)>& environment) {
    // A variable that is set but empty counts too, since only null means unset.
    return environment("XCTestConfigurationFilePath") != nullptr || environment("XCTestSessionIdentifier") != nullptr;
}

std::vector<std::string> appURLs(const std::vector<std::string>& arguments) {
    std::vector<std::string> urls;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // Only the scheme is compared, so a URL that fits no route is passed on as well. Element 0
        // is never looked at, so a caller with bare URLs has to put something before them, as
        // runProgram does.
        if (equalsIgnoringCase(std::string_view(arguments[i]).substr(0, 5), "vexa:")) urls.push_back(arguments[i]);
    }
    return urls;
}

}  // namespace vexa
