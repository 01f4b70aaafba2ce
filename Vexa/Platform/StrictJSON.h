#pragma once

#include <chrono>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/Clock.h"

// Readers for the documents and records the app decodes: a value of another JSON kind fails the
// reading with nlohmann's type error instead of being converted, and nothing is read partly.
// They take both nlohmann::json and nlohmann::ordered_json. Writers use ordered_json, so keys
// come out in the order the record lists them.
namespace vexa::strictjson {

template <typename Json>
[[noreturn]] void wrongType(const Json& value, const std::string& expected) {
    throw nlohmann::json::type_error::create(302, "expected " + expected + ", found " + value.type_name(), &value);
}

/// The value under `key`; throws when `object` is no object or has no such key.
template <typename Json>
const Json& member(const Json& object, const char* key) {
    if (!object.is_object()) wrongType(object, "an object");
    return object.at(key);
}

/// An integer of type `Integer`. An integral floating-point value (`30.0`) reads as that integer,
/// as other writers of the same documents may write whole numbers so; a fraction or a value
/// outside the type's range fails.
template <std::integral Integer, typename Json>
Integer readInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto raw = value.template get<std::uint64_t>();
        if (std::in_range<Integer>(raw)) return static_cast<Integer>(raw);
    } else if (value.is_number_integer()) {
        const auto raw = value.template get<std::int64_t>();
        if (std::in_range<Integer>(raw)) return static_cast<Integer>(raw);
    } else if (value.is_number_float()) {
        const double raw = value.template get<double>();
        // 2^digits is exact as a double, unlike the type's maximum.
        const double end = std::ldexp(1.0, std::numeric_limits<Integer>::digits);
        const double start = std::numeric_limits<Integer>::is_signed ? -end : 0.0;
        if (std::isfinite(raw) && std::trunc(raw) == raw && raw >= start && raw < end) {
            return static_cast<Integer>(raw);
        }
    }
    wrongType(value, std::string(std::numeric_limits<Integer>::is_signed ? "a signed " : "an unsigned ") +
                         std::to_string(std::numeric_limits<Integer>::digits +
                                        (std::numeric_limits<Integer>::is_signed ? 1 : 0)) +
                         "-bit integer");
}

template <typename Json>
std::int64_t readInt64(const Json& value) {
    return readInteger<std::int64_t>(value);
}

template <typename Json>
std::uint64_t readUInt64(const Json& value) {
    return readInteger<std::uint64_t>(value);
}

template <typename Json>
double readDouble(const Json& value) {
    if (!value.is_number()) wrongType(value, "a number");
    return value.template get<double>();
}

template <typename Json>
bool readBool(const Json& value) {
    if (!value.is_boolean()) wrongType(value, "a Boolean");
    return value.template get<bool>();
}

template <typename Json>
std::string readString(const Json& value) {
    if (!value.is_string()) wrongType(value, "a string");
    return value.template get<std::string>();
}

/// Seconds since 1970. A value the date type cannot hold (about 292 years either side) fails
/// instead of overflowing the conversion.
template <typename Json>
Date readDate(const Json& value) {
    const double seconds = readDouble(value);
    using Limit = std::chrono::duration<double>;
    const double limit = std::chrono::duration_cast<Limit>(Date::duration::max()).count();
    // A second short of the bound: the bound itself rounds up to a count the type cannot hold.
    if (!std::isfinite(seconds) || std::abs(seconds) >= limit - 1.0) {
        wrongType(value, "a date within the clock's range");
    }
    return dateFromSecondsSince1970(seconds);
}

/// Seconds since 1970, as dates are written.
inline double writeDate(Date date) { return secondsSince1970(date); }

/// A list read element by element with `read`.
template <typename T, typename Json, typename Read>
std::vector<T> readList(const Json& value, Read read) {
    if (!value.is_array()) wrongType(value, "a list");
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) out.push_back(read(element));
    return out;
}

/// None when `key` is missing or null; else the value read with `read`.
template <typename T, typename Json, typename Read>
std::optional<T> readOptional(const Json& object, const char* key, Read read) {
    if (!object.is_object()) wrongType(object, "an object");
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return read(*found);
}

/// Writes `value` under `key` only when it is present: absent optionals are left out, never null.
template <typename Json, typename T>
void writeOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

}  // namespace vexa::strictjson
