#include "Vexa/Panels/PanelValue.h"

#include <array>
#include <cmath>

#include "Vexa/Platform/L10n.h"

namespace vexa {
namespace {

constexpr std::string_view dash = "—";

// The largest double that still converts to a signed 64-bit count (2^63 − 2048); anything larger
// would overflow the conversion.
constexpr double largestCount = 9'223'372'036'854'773'760.0;

struct Unit {
    const char* key;
    int fractionDigits;
};

// KB keeps whole numbers; larger units keep enough digits to tell neighbouring sizes apart.
constexpr std::array<Unit, 6> units = {{
    {"%@ KB", 0},
    {"%@ MB", 1},
    {"%@ GB", 2},
    {"%@ TB", 2},
    {"%@ PB", 2},
    {"%@ EB", 2},
}};

// Whether the value, rounded as it will be shown, still has at most three integer digits.
bool roundsBelowThousand(double value, int fractionDigits) {
    const std::string plain = formatDecimal(value, Locale{}, fractionDigits, false);
    return plain.substr(0, plain.find('.')).size() < 4;
}

// A non-negative count in the file style.
std::string fileSize(std::int64_t count, const Locale& locale) {
    if (count == 0) return L10n::text("Zero KB");
    if (count == 1) return L10n::text("1 byte");
    if (count < 1000) return L10n::text("%@ bytes", std::to_string(count));
    std::size_t unit = 0;
    double value = static_cast<double>(count) / 1000;
    while (unit + 1 < units.size() && value >= 1000) {
        value /= 1000;
        ++unit;
    }
    // 999,999 bytes would round to "1,000 KB"; the next unit shows it as "1 MB".
    if (unit + 1 < units.size() && !roundsBelowThousand(value, units[unit].fractionDigits)) {
        value /= 1000;
        ++unit;
    }
    return L10n::text(units[unit].key, formatDecimal(value, locale, units[unit].fractionDigits, true));
}

std::int64_t clampedCount(double value) {
    if (value > largestCount) value = largestCount;
    return static_cast<std::int64_t>(value);  // truncates toward zero
}

bool usable(std::optional<double> value) { return value && std::isfinite(*value) && *value >= 0; }

}  // namespace

std::string label(PanelValue format, double value, const Locale& locale) {
    switch (format) {
        case PanelValue::percent: return formatPercent(value, locale, 1);
        case PanelValue::bytes: return PanelFormat::byteString(value, locale);
        case PanelValue::rate: return PanelFormat::rate(value, locale);
        case PanelValue::pressure:
            if (value < 0.5) return PanelFormat::pressure(MemoryPressure::normal);
            if (value < 1.5) return PanelFormat::pressure(MemoryPressure::warning);
            // Not-a-number fails both comparisons and lands here.
            return PanelFormat::pressure(MemoryPressure::critical);
    }
    return std::string(dash);
}

std::string PanelFormat::percent(std::optional<double> fraction, const Locale& locale) {
    if (!fraction || !std::isfinite(*fraction)) return std::string(dash);
    return formatPercent(*fraction, locale, 0);
}

std::string PanelFormat::bytes(std::optional<std::uint64_t> count, const Locale& locale) {
    if (!count) return std::string(dash);
    return fileSize(clampedCount(static_cast<double>(*count)), locale);
}

std::string PanelFormat::capacity(std::optional<std::int64_t> count, const Locale& locale) {
    if (!count || *count < 0) return std::string(dash);
    return fileSize(clampedCount(static_cast<double>(*count)), locale);
}

std::string PanelFormat::byteString(std::optional<double> count, const Locale& locale) {
    if (!usable(count)) return std::string(dash);
    return fileSize(clampedCount(*count), locale);
}

std::string PanelFormat::rate(std::optional<double> bytesPerSecond, const Locale& locale) {
    if (!usable(bytesPerSecond)) return std::string(dash);
    return L10n::text("%@/s", byteString(bytesPerSecond, locale));
}

std::string PanelFormat::pressure(std::optional<MemoryPressure> pressure) {
    if (!pressure) return std::string(dash);
    switch (*pressure) {
        case MemoryPressure::normal: return L10n::text("Normal");
        case MemoryPressure::warning: return L10n::text("Warning");
        case MemoryPressure::critical: return L10n::text("Critical");
    }
    return std::string(dash);
}

}  // namespace vexa
