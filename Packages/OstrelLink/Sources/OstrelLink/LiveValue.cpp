/*
 * Maps live readings to JSON and back. Optional fields are left out when absent, and extra numbers
 * sit beside the reserved members in the same object, so both directions filter names through
 * isReserved. Multi-line text travels as an array of lines and is joined again on reading. Both
 * readers fill a local object and assign it last, so an exception on the way leaves the caller's
 * value unchanged.
 */
#include "OstrelLink/LiveValue.h"

#include <algorithm>

#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

using nlohmann::json;
using namespace LinkJSON;

namespace {

bool isReserved(std::string_view key) {
    return std::find(LiveValue::reservedKeys.begin(), LiveValue::reservedKeys.end(), key) !=
           LiveValue::reservedKeys.end();
}

std::vector<double> readNumbers(const json& value, std::string_view what) {
    std::vector<double> numbers;
    for (const auto& element : readArray(value, what)) numbers.push_back(readDouble(element, what));
    return numbers;
}

std::map<std::string, double> readNamedNumbers(const json& value, std::string_view what) {
    std::map<std::string, double> numbers;
    for (const auto& [name, number] : readObject(value, what).items()) numbers[name] = readDouble(number, what);
    return numbers;
}

// Gives none instead of throwing when the value is no array or holds an element that is no string,
// so that the caller can try the single-string form next.
std::optional<std::vector<std::string>> readLines(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> lines;
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        lines.push_back(element.get<std::string>());
    }
    return lines;
}

}  // namespace

void to_json(json& j, const VexaMetricReading& value) {
    j = json::object();
    j["metric"] = value.metric;
    j["part"] = value.part;
    if (value.value) j["value"] = *value.value;
    if (value.numbers) j["numbers"] = *value.numbers;
}

void from_json(const json& j, VexaMetricReading& value) {
    VexaMetricReading out;
    out.metric = readString(member(j, "metric"), "metric");
    out.part = readString(member(j, "part"), "part");
    if (const json* v = optionalMember(j, "value")) out.value = readDouble(*v, "value");
    if (const json* v = optionalMember(j, "numbers")) out.numbers = readNamedNumbers(*v, "numbers");
    value = std::move(out);
}

void to_json(json& j, const LiveValue& value) {
    j = json::object();
    if (value.text.find('\n') == std::string::npos) {
        j["text"] = value.text;
    } else {
        json lines = json::array();
        std::size_t start = 0;
        // Each pass cuts the piece before a newline, and the push after the loop adds what is
        // left, even when that is empty. "a\nb" becomes ["a","b"] and "a\n" becomes ["a",""], so
        // joining with newlines restores the exact text.
        for (std::size_t end; (end = value.text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(value.text.substr(start, end - start));
        }
        lines.push_back(value.text.substr(start));
        j["text"] = std::move(lines);
    }
    if (value.metrics) j["metrics"] = *value.metrics;
    if (value.value) j["value"] = *value.value;
    if (value.spark) j["spark"] = *value.spark;
    // Runs after the fixed members are set; without the check, an extra number called "text" or
    // "value" would overwrite the real member.
    for (const auto& [name, number] : value.extraNumbers) {
        if (!isReserved(name)) j[name] = number;
    }
}

void from_json(const json& j, LiveValue& value) {
    LiveValue out;
    // The text is a list of lines or, failing that, one string; the second failure is the one
    // reported.
    const json* text = j.is_object() && j.contains("text") ? &j.at("text") : nullptr;
    // An empty array counts as a list too and gives empty text; it does not fall through to the
    // string form.
    if (auto lines = text ? readLines(*text) : std::nullopt) {
        for (std::size_t i = 0; i < lines->size(); ++i) {
            if (i > 0) out.text += '\n';
            out.text += (*lines)[i];
        }
    } else {
        out.text = readString(member(j, "text"), "text");
    }
    if (const json* v = optionalMember(j, "metrics")) {
        out.metrics.emplace();
        for (const auto& element : readArray(*v, "metrics")) out.metrics->push_back(element.get<VexaMetricReading>());
    }
    if (const json* v = optionalMember(j, "value")) out.value = readDouble(*v, "value");
    if (const json* v = optionalMember(j, "spark")) out.spark = readNumbers(*v, "spark");
    // Looks at every member, so a reserved name has to be skipped here, or "value" would turn up a
    // second time among the extra numbers. Integers are accepted and widened to double.
    for (const auto& [name, member] : j.items()) {
        // Members that are not numbers are someone else's business; they are dropped quietly.
        if (!isReserved(name) && member.is_number()) out.extraNumbers[name] = member.get<double>();
    }
    value = std::move(out);
}

}  // namespace ostrellink
