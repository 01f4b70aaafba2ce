#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "OstrelLink/LinkError.h"

namespace ostrellink {

/// A wall-clock instant, as every link document carries them.
using Date = std::chrono::system_clock::time_point;

/// Writes link JSON: keys in sorted order, compact unless pretty printing was asked for.
class LinkEncoder {
public:
    explicit LinkEncoder(bool prettyPrinted = false) : prettyPrinted_(prettyPrinted) {}
    bool prettyPrinted() const noexcept { return prettyPrinted_; }

    /// Throws LinkError (encoding domain) when a number anywhere in the value is not finite, or a
    /// string is not UTF-8: such a value has no form, and writing a substitute would publish a
    /// different document.
    std::string encodeJSON(const nlohmann::json& value) const;

    template <typename T>
    std::string encode(const T& value) const {
        return encodeJSON(nlohmann::json(value));
    }

private:
    bool prettyPrinted_;
};

/// Reads link JSON. Every failure is a LinkError of the decoding domain whose message never
/// quotes the text read (it ends up in logs, and the text comes from other programs): text that
/// is not JSON is told by the kind of fault and its byte offset, a value of the wrong kind by the
/// key and the kinds.
class LinkDecoder {
public:
    /// Arrays and objects nested deeper than this are refused before parsing: no link document
    /// comes near it, and a hostile one should not cost a deep recursion.
    static constexpr std::size_t maximumNesting = 64;

    nlohmann::json parse(std::string_view text) const;

    template <typename T>
    T decode(std::string_view text) const {
        const nlohmann::json json = parse(text);
        T value{};
        try {
            json.get_to(value);
        } catch (const nlohmann::json::exception& e) {
            throw LinkError::decoding(LinkError::dataCorrupted,
                                      "unreadable value (JSON error " + std::to_string(e.id) + ")");
        }
        return value;
    }

    /// The error for text that failed to parse at `byte` (the parser's offset, one past the last
    /// byte it read), of the kind its message names; nothing of the text itself is kept.
    static LinkError syntaxError(const nlohmann::json::exception& error, std::size_t byte);
};

/// The JSON conventions shared by every link document, and the strict readers the documents'
/// from_json functions are built from.
namespace LinkJSON {

LinkEncoder encoder(bool prettyPrinted = false);
LinkDecoder decoder();

/// ISO 8601 internet date-time in UTC with whole seconds, e.g. "2025-03-01T12:34:56Z"; a
/// sub-second part is dropped.
std::string dateText(Date date);
/// Reads the form above, also with a numeric offset ("+01:00") instead of "Z". A fractional
/// second, an impossible calendar date or an instant outside the range of Date gives none.
std::optional<Date> dateFromText(std::string_view text);

/// The member under the key; missing throws keyNotFound, null valueNotFound, a non-object
/// holder typeMismatch.
const nlohmann::json& member(const nlohmann::json& object, const char* key);
/// The member under the key, or null when it is missing or null.
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key);

// Each throws typeMismatch for another JSON type (valueNotFound for null); `what` names the
// value in the message.
std::string readString(const nlohmann::json& value, std::string_view what);
bool readBool(const nlohmann::json& value, std::string_view what);
/// The value itself when it is an array (readArray) or an object (readObject).
const nlohmann::json& readArray(const nlohmann::json& value, std::string_view what);
const nlohmann::json& readObject(const nlohmann::json& value, std::string_view what);
/// Any JSON number.
double readDouble(const nlohmann::json& value, std::string_view what);
/// An integer, or a number with no fractional part, within the signed 64-bit range.
std::int64_t readInt64(const nlohmann::json& value, std::string_view what);
/// An unsigned 64-bit integer, read exactly: only an integer written as one ("3", not "3.0" or
/// "3e0") and within range. A number with a point or exponent has passed through a double,
/// which rounds ("3.0000000000000001" is 3) and cannot hold every 64-bit integer.
std::uint64_t readUInt64(const nlohmann::json& value, std::string_view what);
/// Date text as dateFromText reads it; other text throws dataCorrupted.
Date readDate(const nlohmann::json& value, std::string_view what);

}  // namespace LinkJSON

}  // namespace ostrellink
