#pragma once

#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexa {

/// A 128-bit universally unique identifier, kept in its 36-character text form with upper-case
/// hexadecimal digits, which is how it is written everywhere it is stored.
class UUID {
public:
    /// The nil identifier, all zeros.
    UUID();
    /// A fresh random (version 4) identifier.
    static UUID random();
    /// Reads the 8-4-4-4-12 hexadecimal form in any letter case; anything else is none.
    static std::optional<UUID> parse(std::string_view text);

    /// The upper-case text form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    const std::string& uuidString() const noexcept { return text_; }

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;

private:
    explicit UUID(std::string canonicalText) : text_(std::move(canonicalText)) {}

    std::string text_;
};

}  // namespace vexa

template <>
struct std::hash<vexa::UUID> {
    std::size_t operator()(const vexa::UUID& id) const noexcept { return std::hash<std::string>{}(id.uuidString()); }
};
