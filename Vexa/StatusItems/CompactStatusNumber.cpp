/*
 * Scales a byte value by thousands into a short number and suffix, and turns such a pair into
 * speech. 1234 becomes 1.234 after one division, then 1.2 and K.
 */
#include "Vexa/StatusItems/CompactStatusNumber.h"

#include <array>
#include <cmath>

#include "Vexa/Platform/L10n.h"

namespace vexa {

CompactStatusNumber CompactStatusNumber::format(std::optional<double> value, const Locale& locale, bool compact) {
    if (!value || !std::isfinite(*value) || *value < 0) return {"—", ""};
    static constexpr std::array<const char*, 5> suffixes = {"", "K", "M", "G", "T"};
    double scaled = *value;
    std::size_t divisions = 0;
    // 999.6 would round to 1000, so it is divided once more and shows as 1.0K.
    while (scaled >= 999.5 && divisions < 4) {
        scaled /= 1000;
        ++divisions;
    }
    // Past 999T there is no larger suffix; values just under 999.5 would otherwise round to 1000.
    if (scaled > 999) scaled = 999;
    // From 99.95 one decimal would round to 100.0, so the fraction is dropped.
    const int fractionDigits = (!compact && divisions > 0 && scaled < 99.95) ? 1 : 0;
    return {formatDecimal(scaled, locale, fractionDigits, false), suffixes[divisions]};
}

std::string CompactStatusNumber::spokenBytes() const {
    if (suffix == "K") return L10n::text("%@ kilobytes", number);
    if (suffix == "M") return L10n::text("%@ megabytes", number);
    if (suffix == "G") return L10n::text("%@ gigabytes", number);
    if (suffix == "T") return L10n::text("%@ terabytes", number);
    // Must match the dash that format returns for an unusable value.
    if (number == "—") return L10n::text("Value unavailable");
    return L10n::text("%@ bytes", number);
}

}  // namespace vexa
