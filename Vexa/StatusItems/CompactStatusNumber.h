#pragma once

#include <optional>
#include <string>

#include "Vexa/Platform/Locale.h"

namespace vexa {

/// The short menu-bar form of a byte count or byte rate: at most three significant digits and
/// a one-letter decimal suffix (1.2K), or "—" when there is no usable value.
struct CompactStatusNumber {
    std::string number;
    std::string suffix;

    /// `compact` drops the fraction digit where room is tight (1234 → 1K instead of 1.2K).
    static CompactStatusNumber format(std::optional<double> value, const Locale& locale, bool compact);

    /// The spoken form in the current language ("1.2 kilobytes", "Value unavailable").
    std::string spokenBytes() const;

    bool operator==(const CompactStatusNumber&) const = default;
};

}  // namespace vexa
