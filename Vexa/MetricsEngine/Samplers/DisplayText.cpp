#include "Vexa/MetricsEngine/Samplers/DisplayText.h"

#include <cstdint>

namespace vexa::DisplayText {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

/// Decodes one code point at `i` and advances past it; an invalid sequence yields U+FFFD and
/// advances past its longest valid prefix (at least one byte), as the Unicode standard advises.
char32_t decode(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;   // overlong
        if (b0 == 0xED) high = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;   // overlong
        if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t k = i + 1;
    for (int n = 1; n < length; ++n, ++k) {
        if (k >= s.size()) {
            i = k;
            return kReplacement;
        }
        std::uint8_t b = byte(k);
        std::uint8_t lo = n == 1 ? low : 0x80;
        std::uint8_t hi = n == 1 ? high : 0xBF;
        if (b < lo || b > hi) {
            i = k;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    return cp;
}

void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isDropped(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;       // C0, DEL, C1
    if (cp == 0x061C || cp == 0x200E || cp == 0x200F) return true;  // directional marks
    if (cp >= 0x202A && cp <= 0x202E) return true;                  // embeddings and overrides
    if (cp >= 0x2066 && cp <= 0x2069) return true;                  // isolates
    if (cp == 0x2028 || cp == 0x2029) return true;                  // line and paragraph separators
    return false;
}

bool isPlainASCII(std::string_view raw) {
    for (char c : raw) {
        auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20 || b >= 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string repairUTF8(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t start = i;
        char32_t cp = decode(raw, i);
        // A genuine U+FFFD encodes to the same bytes as the replacement, so both take this path.
        if (cp == kReplacement) {
            encode(kReplacement, out);
        } else {
            out.append(raw.substr(start, i - start));
        }
    }
    return out;
}

std::string sanitize(std::string_view raw, std::size_t maxCharacters) {
    // Most names are short printable ASCII: hand them back without decoding.
    if (raw.size() <= maxCharacters && isPlainASCII(raw)) return std::string(raw);

    std::string out;
    out.reserve(raw.size() < 256 ? raw.size() : 256);
    std::size_t count = 0;
    std::size_t beforeLast = 0;  // byte length of `out` before its last kept character
    for (std::size_t i = 0; i < raw.size();) {
        char32_t cp = decode(raw, i);
        if (isDropped(cp)) continue;
        if (count == maxCharacters) {
            // One character too many: the last kept one gives way to the ellipsis.
            if (maxCharacters == 0) return out;
            out.resize(beforeLast);
            out += "\u2026";
            return out;
        }
        beforeLast = out.size();
        encode(cp, out);
        ++count;
    }
    return out;
}

}  // namespace vexa::DisplayText
