#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexa {

/// Fixed web addresses the panel offers.
struct VexaLinks {
    VexaLinks() = delete;

    /// The sibling network inspector's product page, as set at build time. Checked once, on first
    /// use: an address that is not a plain https address with a host is reported on the error
    /// stream and gives none, which turns the link off.
    static const std::optional<std::string>& seyfoldProductPage();

    /// `text` when it is an https address with a host and nothing a browser would have to guess
    /// at (no blanks, control characters, user part or backslashes); otherwise none.
    static std::optional<std::string> checkedWebAddress(std::string_view text);
};

}  // namespace vexa
