#pragma once

#include <string>

namespace vexa {

/// The number conventions of a locale that the formatters need. A default-constructed value is
/// English, which is also what the tests use; the Qt backend reads the user's locale.
struct Locale {
    std::string decimalSeparator = ".";
    std::string groupingSeparator = ",";
    /// Written right after the number of a percentage ("42%").
    std::string percentSign = "%";

    bool operator==(const Locale&) const = default;
};

/// Formats a finite number the way the platform's decimal formatter does: the shortest decimal
/// text that reads back as the same double is rounded, half to even, to at most
/// `maximumFractionDigits` digits, so 0.575 and 12.35 round as written rather than as stored in
/// binary; trailing fraction zeros are dropped and a value that rounds to zero never shows "-0".
/// Non-finite values give "NaN", "∞" or "-∞".
std::string formatDecimal(double value, const Locale& locale, int maximumFractionDigits, bool usesGrouping);

/// A fraction as a percentage (0.42 → "42%") with the same rounding and the locale's percent
/// sign; `fraction` is multiplied by 100 in decimal, not in binary.
std::string formatPercent(double fraction, const Locale& locale, int maximumFractionDigits = 0);

}  // namespace vexa
