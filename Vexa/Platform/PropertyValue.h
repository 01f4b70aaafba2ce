#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexa {

class PropertyValue;

/// A registry-style property list: typed values under text keys, possibly nested.
using PropertyMap = std::map<std::string, PropertyValue, std::less<>>;
using PropertyBytes = std::vector<std::uint8_t>;

/// One typed property value, as hardware-registry entries and power-source descriptions hold
/// them. Readers check the type they need, so a value of an unexpected type reads as missing
/// rather than being converted.
class PropertyValue {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, PropertyBytes, PropertyMap>;

    PropertyValue() : storage_(false) {}
    PropertyValue(bool value) : storage_(value) {}
    PropertyValue(int value) : storage_(static_cast<std::int64_t>(value)) {}
    PropertyValue(std::int64_t value) : storage_(value) {}
    PropertyValue(double value) : storage_(value) {}
    PropertyValue(const char* value) : storage_(std::string(value)) {}
    PropertyValue(std::string value) : storage_(std::move(value)) {}
    PropertyValue(PropertyBytes value) : storage_(std::move(value)) {}
    PropertyValue(PropertyMap value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }

    bool isBoolean() const { return std::holds_alternative<bool>(storage_); }
    /// Integers and doubles are numbers; a Boolean is not.
    bool isNumber() const {
        return std::holds_alternative<std::int64_t>(storage_) || std::holds_alternative<double>(storage_);
    }
    bool isText() const { return std::holds_alternative<std::string>(storage_); }
    bool isBytes() const { return std::holds_alternative<PropertyBytes>(storage_); }
    bool isMap() const { return std::holds_alternative<PropertyMap>(storage_); }

    std::optional<bool> boolean() const;
    /// A number read as a double; none for any other type.
    std::optional<double> doubleValue() const;
    /// A number read as a signed 64-bit integer (a double is truncated toward zero and clamped
    /// to the integer range; NaN reads as 0); none for any other type.
    std::optional<std::int64_t> integerValue() const;
    const std::string* text() const { return std::get_if<std::string>(&storage_); }
    const PropertyBytes* bytes() const { return std::get_if<PropertyBytes>(&storage_); }
    const PropertyMap* map() const { return std::get_if<PropertyMap>(&storage_); }

    /// The default text form: numbers in decimal (doubles in their shortest exact form),
    /// Booleans as "1" or "0", text unchanged, bytes as "<hex>", maps as "{key = value; …}".
    std::string description() const;

    bool operator==(const PropertyValue&) const = default;

private:
    Storage storage_;
};

/// The entry for a key, or none.
const PropertyValue* findProperty(const PropertyMap& map, std::string_view key);

}  // namespace vexa
