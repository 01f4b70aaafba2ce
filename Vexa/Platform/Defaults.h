#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexa {

/// The user's defaults: typed values under string keys (dotted names beginning "vexa.").
///
/// A backend stores and returns values; the typed readings are the same for every backend and
/// follow the platform's conversions, so a value written as one type can be read as another:
/// - Boolean: a Boolean; a number other than 0; a string whose first character after blanks, one
///   sign and zeros is Y, y, T, t or 1 to 9 (any other string is false). Data reads as none.
/// - integer: an integer; a Boolean as 0 or 1; a finite double in range, truncated; a string's
///   leading decimal digits (with blanks and a sign before them). Anything else reads as none.
/// - double: a double; an integer or Boolean as a number; a string's leading decimal number.
/// - string: a string; a number's decimal form; a Boolean as "1" or "0". Data reads as none.
/// - data: only data; a value of any other type reads as none.
/// Writes report whether the value was stored; a write that fails leaves the previous value.
class Defaults {
public:
    using Data = std::vector<std::uint8_t>;
    using Value = std::variant<Data, std::string, bool, long long, double>;

    virtual ~Defaults() = default;

    /// Whether any value is stored under the key, whatever its type.
    virtual bool contains(const std::string& key) const = 0;
    /// The stored value; none when there is none or the backend cannot represent it.
    virtual std::optional<Value> value(const std::string& key) const = 0;
    virtual bool setValue(const std::string& key, const Value& value) = 0;
    /// Removing a key that holds nothing succeeds.
    virtual bool remove(const std::string& key) = 0;
    /// Where the values are kept, as the user would look for them (a file's path).
    virtual std::string location() const { return "the user defaults"; }

    std::optional<Data> data(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<long long> integer(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;

    bool setData(const std::string& key, Data data) { return setValue(key, Value(std::move(data))); }
    bool setString(const std::string& key, std::string text) { return setValue(key, Value(std::move(text))); }
    bool setBoolean(const std::string& key, bool flag) { return setValue(key, Value(flag)); }
    bool setInteger(const std::string& key, long long number) { return setValue(key, Value(number)); }
    bool setDouble(const std::string& key, double number) { return setValue(key, Value(number)); }

    // The conversions behind the typed readings, for backends and tests.
    static std::optional<bool> booleanReading(const Value& value);
    static std::optional<long long> integerReading(const Value& value);
    static std::optional<double> doubleReading(const Value& value);
    static std::optional<std::string> stringReading(const Value& value);
};

/// Tells the user, in the log, that the value stored under `key` cannot be used: what it is, where
/// it is kept, why not (`why`, a few fixed words, never the stored text) and what is used instead,
/// and that the stored value is kept unchanged until the user changes something. Every part is
/// shown: none of it is the user's content.
void reportUnusableStoredValue(const Defaults& defaults, const std::string& key, const std::string& what,
                               const std::string& why, const std::string& instead);

}  // namespace vexa
