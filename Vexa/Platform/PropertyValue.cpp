/*
 * Reads a variant-held value as the type a caller asks for and prints it as text. Only the two
 * number types convert into each other; other mismatches give nullopt. Printing recurses through
 * nested maps.
 */
#include "Vexa/Platform/PropertyValue.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vexa {

std::optional<bool> PropertyValue::boolean() const {
    if (const bool* value = std::get_if<bool>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<double> PropertyValue::doubleValue() const {
    // Integers beyond 2^53 in magnitude may be rounded to a neighbouring double.
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*value);
    if (const auto* value = std::get_if<double>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> PropertyValue::integerValue() const {
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) return *value;
    if (const auto* value = std::get_if<double>(&storage_)) {
        // Converting an out-of-range double is undefined behaviour; registry doubles are not
        // trusted to be in range.
        if (std::isnan(*value)) return 0;
        // A double holds 2^63 exactly but not the integer maximum 2^63 - 1, so the upper test
        // includes the limit. The lower one excludes it, because -2^63 itself fits. NaN would pass
        // both tests, hence the check before them.
        constexpr double limit = 9223372036854775808.0;  // 2^63
        if (*value >= limit) return std::numeric_limits<std::int64_t>::max();
        if (*value < -limit) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*value);
    }
    return std::nullopt;
}

namespace {

std::string doubleText(double value) {
    char buffer[64];
    // Writes no terminating zero, so the text ends at result.ptr; the output does not depend on
    // the C locale.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string PropertyValue::description() const {
    struct Describe {
        std::string operator()(bool value) const { return value ? "1" : "0"; }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(double value) const { return doubleText(value); }
        std::string operator()(const std::string& value) const { return value; }
        std::string operator()(const PropertyBytes& value) const {
            static constexpr char digits[] = "0123456789abcdef";
            std::string text = "<";
            for (std::uint8_t byte : value) {
                // High half first: byte 0x2f gives "2f".
                text += digits[byte >> 4];
                text += digits[byte & 0xF];
            }
            return text + ">";
        }
        std::string operator()(const PropertyMap& value) const {
            std::string text = "{";
            for (const auto& [key, entry] : value) {
                // Anything beyond the opening brace means an entry was already written. The map is
                // sorted, so equal maps print alike.
                if (text.size() > 1) text += "; ";
                text += key + " = " + entry.description();
            }
            return text + "}";
        }
    };
    return std::visit(Describe{}, storage_);
}

// The map's transparent comparison finds a string_view without building a string. The pointer is
// valid until that entry is erased or the map is destroyed.
const PropertyValue* findProperty(const PropertyMap& map, std::string_view key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace vexa
