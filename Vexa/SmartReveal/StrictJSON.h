#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

// Readers for the Smart Reveal documents: a value of another JSON type fails the reading with
// nlohmann's type error instead of being converted.
namespace vexa::strictjson {

[[noreturn]] inline void wrongType(const nlohmann::json& value, const char* expected) {
    throw nlohmann::json::type_error::create(302, std::string("expected ") + expected + ", found " + value.type_name(),
                                             &value);
}

inline std::int64_t readInt64(const nlohmann::json& value) {
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() &&
         value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        wrongType(value, "a signed 64-bit integer");
    }
    return value.get<std::int64_t>();
}

inline double readDouble(const nlohmann::json& value) {
    if (!value.is_number()) wrongType(value, "a number");
    return value.get<double>();
}

inline bool readBool(const nlohmann::json& value) {
    if (!value.is_boolean()) wrongType(value, "a Boolean");
    return value.get<bool>();
}

inline std::string readString(const nlohmann::json& value) {
    if (!value.is_string()) wrongType(value, "a string");
    return value.get<std::string>();
}

}  // namespace vexa::strictjson
