/*
 * Turns a double into localized text by working on its decimal digits. Both public functions go
 * through format, which takes the shortest digits, moves the point for a percentage, rounds,
 * splits the digits at the point and only then adds sign and separators. Grouping follows
 * rounding, so a digit gained by a carry is grouped too.
 */
#include "Vexa/Platform/Locale.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vexa {
namespace {

// A non-negative decimal value: `digits` with the decimal point after `point` of them (point may
// be zero, negative or beyond the last digit).
struct Decimal {
    std::string digits;
    int point = 0;
};

// Scientific form puts one digit before the point, so the point position is the exponent plus one:
// 12.35 is written 1.235e+01 and becomes digits 1235 with point 2.
Decimal shortestDecimal(double magnitude) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto e = text.find('e');
    Decimal decimal;
    for (char c : text.substr(0, e))
        if (c != '.') decimal.digits += c;
    decimal.point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
    return decimal;
}

bool isZero(const std::string& digits) { return digits.find_first_not_of('0') == std::string::npos; }

void roundHalfEven(Decimal& d, int fractionDigits) {
    // Counted from the first digit: 12.35 to one fraction digit keeps 2 + 1 = 3 digits, and the
    // dropped 5 is an exact half after an odd 3, which gives 12.4.
    const long keep = static_cast<long>(d.point) + fractionDigits;
    const long length = static_cast<long>(d.digits.size());
    if (keep >= length) return;
    if (keep < 0) {
        // Below half of the last kept unit.
        d.digits.assign(1, '0');
        d.point = 1;
        return;
    }
    // With keep at 0 this is empty and counts as even: 0.5 to no fraction digits gives 0, while
    // 0.6 carries into a new 1.
    std::string kept = d.digits.substr(0, static_cast<std::size_t>(keep));
    std::string dropped = d.digits.substr(static_cast<std::size_t>(keep));
    bool up = false;
    if (dropped[0] > '5') {
        up = true;
    } else if (dropped[0] == '5') {
        bool exactHalf = isZero(dropped.substr(1));
        bool lastOdd = !kept.empty() && (kept.back() - '0') % 2 == 1;
        up = !exactHalf || lastOdd;
    }
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[static_cast<std::size_t>(i)] == '9') {
                kept[static_cast<std::size_t>(i)] = '0';
            } else {
                ++kept[static_cast<std::size_t>(i)];
                break;
            }
        }
        // A carry past the front adds a digit, so the point moves too: 9.96 to one digit becomes
        // 100 with point 2, which is 10.0.
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            ++d.point;
        }
    }
    if (kept.empty()) {
        kept.assign(1, '0');
        d.point = 1;
    }
    d.digits = kept;
}

// A separator goes before a digit when the digits from there on are a multiple of three: in
// 1234567 at indexes 1 and 4.
std::string group(const std::string& integer, const std::string& separator) {
    std::string out;
    const std::size_t n = integer.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += integer[i];
    }
    return out;
}

std::string format(double value, int shift, const Locale& locale, int maximumFractionDigits, bool usesGrouping) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
    if (maximumFractionDigits < 0) maximumFractionDigits = 0;

    std::string integer = "0";
    std::string fraction;
    if (value != 0) {
        Decimal d = shortestDecimal(std::fabs(value));
        // Multiplies by a power of ten without binary error: 0.575 with shift 2 goes from point 0
        // to 2 and rounds as 57.5 to 58.
        d.point += shift;
        roundHalfEven(d, maximumFractionDigits);
        const int length = static_cast<int>(d.digits.size());
        // Zeros fill the gap after the decimal point: digit 5 with point -2 gives the fraction
        // 005.
        if (d.point <= 0) {
            fraction = std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
        } else if (d.point >= length) {
            integer = d.digits + std::string(static_cast<std::size_t>(d.point - length), '0');
        } else {
            integer = d.digits.substr(0, static_cast<std::size_t>(d.point));
            fraction = d.digits.substr(static_cast<std::size_t>(d.point));
        }
        auto firstNonZero = integer.find_first_not_of('0');
        integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);
        auto lastNonZero = fraction.find_last_not_of('0');
        fraction = lastNonZero == std::string::npos ? "" : fraction.substr(0, lastNonZero + 1);
    }

    std::string text;
    // Decided on the rounded digits: -0.004 to two fraction digits leaves integer 0 and no
    // fraction, so it prints as 0.
    if (value < 0 && !(integer == "0" && fraction.empty())) text = "-";
    text += usesGrouping ? group(integer, locale.groupingSeparator) : integer;
    if (!fraction.empty()) text += locale.decimalSeparator + fraction;
    return text;
}

}  // namespace

std::string formatDecimal(double value, const Locale& locale, int maximumFractionDigits, bool usesGrouping) {
    return format(value, 0, locale, maximumFractionDigits, usesGrouping);
}

std::string formatPercent(double fraction, const Locale& locale, int maximumFractionDigits) {
    return format(fraction, 2, locale, maximumFractionDigits, true) + locale.percentSign;
}

}  // namespace vexa
