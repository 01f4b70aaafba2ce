#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrellink {

/// The root folder of the link tree chosen when the link starts, and why it was chosen.
struct LinkRoot {
    enum class Kind { appGroup, fallback, override };

    std::filesystem::path url;
    Kind kind = Kind::fallback;
    std::string reason;

    bool operator==(const LinkRoot&) const = default;
};

/// "appGroup", "fallback" or "override".
std::string_view toRaw(LinkRoot::Kind kind);
/// Exactly the three raw values, in that letter case; none for any other text.
std::optional<LinkRoot::Kind> fromRaw(std::string_view raw);

}  // namespace ostrellink
