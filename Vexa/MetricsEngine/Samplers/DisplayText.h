#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexa {

/// Names that come from the system (volume labels, device and process names) are untrusted:
/// any bytes can reach us, and they end up in menus, tooltips and encoded documents.
namespace DisplayText {

/// The longest display name we keep, in characters (code points).
inline constexpr std::size_t defaultMaxCharacters = 64;

/// Valid UTF-8: every invalid sequence (stray or truncated bytes, overlong forms, surrogates,
/// values above U+10FFFF) becomes U+FFFD; everything else is kept as it is.
std::string repairUTF8(std::string_view raw);

/// Text safe to show: UTF-8 repaired, control characters and bidirectional overrides, embeddings,
/// isolates and marks dropped, and at most `maxCharacters` characters (the last one becomes "…"
/// when the text was cut).
std::string sanitize(std::string_view raw, std::size_t maxCharacters = defaultMaxCharacters);

}  // namespace DisplayText

}  // namespace vexa
