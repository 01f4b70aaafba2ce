/*
 * Turns a stored value of one type into the type a caller asks for. The per-key getters fetch the
 * variant through the backend's virtual `value()` and hand it to a static reading, which picks the
 * alternative held and passes text to the small parsers above it. No state is kept between calls,
 * so each getter asks the backend again. A missing key and a value with no sensible reading both
 * come back as none; `contains()` tells them apart.
 */
#include "Vexa/Platform/Defaults.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "Vexa/Platform/Log.h"

namespace vexa {

namespace {

// Only space and tab count, so a leading newline makes the numeric readings none and the Boolean
// reading false.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Skips blanks, then one sign; returns whether the sign was a minus.
bool skipBlanksAndSign(std::string_view text, std::size_t& i) {
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return negative;
}

// Looks at one character after blanks, a sign and zeros: "007" is true because of the 7, while
// "0.5" stops at the point and is false, although a stored double 0.5 reads as true.
bool stringIsTrue(std::string_view text) {
    std::size_t i = 0;
    skipBlanksAndSign(text, i);
    while (i < text.size() && text[i] == '0') ++i;
    if (i == text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Digits end the number, so "42 px" gives 42; text without a digit after the sign gives none
// rather than 0.
std::optional<long long> leadingInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = skipBlanksAndSign(text, i);
    if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    // Accumulate towards the negative side so that the minimum value fits; saturate like the
    // platform's own string-to-integer reading.
    long long value = 0;
    constexpr long long lowest = std::numeric_limits<long long>::min();
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (saturated) continue;
        // Checks before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, digit 8 still fits and gives exactly the minimum, whereas digit 9
        // saturates.
        if (value < (lowest + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? lowest : std::numeric_limits<long long>::max();
    if (negative) return value;
    // The minimum has no positive counterpart: "9223372036854775808" accumulates to it, and
    // negating it would overflow, so the maximum is returned.
    return value == lowest ? std::numeric_limits<long long>::max() : -value;
}

std::optional<double> leadingDouble(std::string_view text) {
    std::size_t i = 0;
    bool negative = skipBlanksAndSign(text, i);
    // from_chars accepts a minus of its own, so without this check "--5" would read as 5.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return std::nullopt;
    // Trailing text is ignored, but a number beyond double's range, such as "1e999", gives none,
    // unlike the saturating integer reading.
    double value = 0;
    // from_chars is independent of the C locale, which a Qt application sets from the environment.
    if (std::from_chars(text.data() + i, text.data() + text.size(), value).ec != std::errc()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<long long> truncated(double number) {
    // 2^63 as a double; every double below it in magnitude truncates into range.
    constexpr double limit = 9223372036854775808.0;
    // The bounds are uneven because -2^63 fits in a long long and 2^63 does not. NaN and
    // infinities must be turned away too, as casting them is undefined.
    if (!std::isfinite(number) || number >= limit || number < -limit) return std::nullopt;
    return static_cast<long long>(number);
}

std::string shortestForm(double number) {
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double:
    // 0.1 becomes "0.1" and 2.0 becomes "2".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
}

}  // namespace

std::optional<bool> Defaults::booleanReading(const Value& value) {
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    if (const auto* number = std::get_if<long long>(&value)) return *number != 0;
    if (const auto* number = std::get_if<double>(&value)) return *number != 0;
    if (const auto* text = std::get_if<std::string>(&value)) return stringIsTrue(*text);
    return std::nullopt;
}

std::optional<long long> Defaults::integerReading(const Value& value) {
    if (const auto* number = std::get_if<long long>(&value)) return *number;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
    if (const auto* number = std::get_if<double>(&value)) return truncated(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return leadingInteger(*text);
    return std::nullopt;
}

std::optional<double> Defaults::doubleReading(const Value& value) {
    if (const auto* number = std::get_if<double>(&value)) return *number;
    if (const auto* number = std::get_if<long long>(&value)) return static_cast<double>(*number);
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1.0 : 0.0;
    if (const auto* text = std::get_if<std::string>(&value)) return leadingDouble(*text);
    return std::nullopt;
}

std::optional<std::string> Defaults::stringReading(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<long long>(&value)) return std::to_string(*number);
    if (const auto* number = std::get_if<double>(&value)) return shortestForm(*number);
    if (const auto* flag = std::get_if<bool>(&value)) return std::string(*flag ? "1" : "0");
    return std::nullopt;
}

std::optional<Defaults::Data> Defaults::data(const std::string& key) const {
    std::optional<Value> stored = value(key);
    if (!stored) return std::nullopt;
    // `stored` is a local copy, so its bytes can be moved out without touching the backend's
    // value.
    if (auto* bytes = std::get_if<Data>(&*stored)) return std::move(*bytes);
    return std::nullopt;
}

std::optional<std::string> Defaults::string(const std::string& key) const {
    std::optional<Value> stored = value(key);
    return stored ? stringReading(*stored) : std::nullopt;
}

std::optional<bool> Defaults::boolean(const std::string& key) const {
    std::optional<Value> stored = value(key);
    return stored ? booleanReading(*stored) : std::nullopt;
}

std::optional<long long> Defaults::integer(const std::string& key) const {
    std::optional<Value> stored = value(key);
    return stored ? integerReading(*stored) : std::nullopt;
}

std::optional<double> Defaults::doubleValue(const std::string& key) const {
    std::optional<Value> stored = value(key);
    return stored ? doubleReading(*stored) : std::nullopt;
}

void reportUnusableStoredValue(const Defaults& defaults, const std::string& key, const std::string& what,
                               const std::string& why, const std::string& instead) {
    static const Logger logger("vaz.uvarudorerur.vexa", "Settings");
    // The arguments must stay in placeholder order, and `instead` has to be a clause that reads on
    // into "until you change something".
    logger.error(
        "The stored %{public}s (%{public}s in %{public}s) cannot be used: %{public}s. It is kept unchanged; "
        "%{public}s until you change something.",
        what, key, defaults.location(), why, instead);
}

}  // namespace vexa
