#include "Vexa/StatusItems/CompactStatusNumber.h"

#include <array>
#include <cmath>

namespace vexa {

CompactStatusNumber CompactStatusNumber::format(std::optional<double> value, const Locale& locale, bool compact) {
    if (!value || !std::isfinite(*value) || *value < 0) return {"—", ""};
    static constexpr std::array<const char*, 5> suffixes = {"", "K", "M", "G", "T"};
    double scaled = *value;
    std::size_t divisions = 0;
    while (scaled >= 999.5 && divisions < 4) {
        scaled /= 1000;
        ++divisions;
    }
    // Past 999T there is no larger suffix; values just under 999.5 would otherwise round to 1000.
    if (scaled > 999) scaled = 999;
    const int fractionDigits = (!compact && divisions > 0 && scaled < 99.95) ? 1 : 0;
    return {formatDecimal(scaled, locale, fractionDigits, false), suffixes[divisions]};
}

}  // namespace vexa
