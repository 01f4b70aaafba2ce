/*
 * Builds identifiers from random bytes or from text and brings both to the same upper-case,
 * hyphenated form, so that comparing or hashing the string compares the identifier.
 */
#include "Vexa/Platform/UUID.h"

#include <array>
#include <cstdint>
#include <random>

namespace vexa {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

std::string text(const std::array<std::uint8_t, 16>& bytes) {
    std::string result;
    result.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which are text positions 8, 13, 18 and 23, the
        // ones parse checks.
        if (i == 4 || i == 6 || i == 8 || i == 10) result += '-';
        result += hexDigits[bytes[i] >> 4];
        result += hexDigits[bytes[i] & 0x0F];
    }
    return result;
}

}  // namespace

UUID::UUID() : text_(text({})) {}

UUID UUID::random() {
    thread_local std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = source();
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    // Version 4, variant 10: 122 random bits.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF, so this byte's first
    // digit is 8, 9, A or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return UUID(text(bytes));
}

// Checks only the form: the version and variant digits may hold any hexadecimal value, so the nil
// identifier parses too.
std::optional<UUID> UUID::parse(std::string_view candidate) {
    if (candidate.size() != 36) return std::nullopt;
    std::string canonical(candidate);
    for (std::size_t i = 0; i < canonical.size(); ++i) {
        char& c = canonical[i];
        if (isHyphenPosition(i)) {
            if (c != '-') return std::nullopt;
        } else if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return std::nullopt;
        }
    }
    return UUID(std::move(canonical));
}

}  // namespace vexa
