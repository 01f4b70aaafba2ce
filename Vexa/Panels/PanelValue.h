#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Locale.h"

namespace vexa {

/// The format of a panel trend's values: how the chart scales and labels them.
enum class PanelValue {
    percent,   // a fraction, 1 meaning 100 %
    bytes,     // a number of bytes
    rate,      // bytes per second
    pressure,  // a memory-pressure level: 0 normal, 1 warning, 2 critical
};

/// A trend value as the chart labels it: percentages keep one fraction digit, pressure levels
/// round to the nearest level's name.
std::string label(PanelValue format, double value, const Locale& locale);

/// The texts of the panel's readings and detail rows. Each gives "—" for a missing or unusable
/// value. Byte counts are shown as file sizes: decimal units (1 KB = 1000 bytes) with zero
/// fraction digits for KB, one for MB and two from GB up.
struct PanelFormat {
    PanelFormat() = delete;

    /// A fraction as a whole percentage.
    static std::string percent(std::optional<double> fraction, const Locale& locale);
    static std::string bytes(std::optional<std::uint64_t> count, const Locale& locale);
    /// A signed count, as volume capacities come; negative counts give "—".
    static std::string capacity(std::optional<std::int64_t> count, const Locale& locale);
    /// Bytes per second ("1.2 MB/s").
    static std::string rate(std::optional<double> bytesPerSecond, const Locale& locale);
    static std::string pressure(std::optional<MemoryPressure> pressure);
    /// A byte count given as a double; also the large rate reading's number.
    static std::string byteString(std::optional<double> count, const Locale& locale);
};

}  // namespace vexa
