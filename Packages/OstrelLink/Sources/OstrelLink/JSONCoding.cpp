/*
 * Turns link JSON values into text and back, with every failure raised as a LinkError. Encoding
 * walks the whole value for non-finite numbers before dumping it, and decoding measures nesting on
 * the raw text before parsing it. The readers in LinkJSON check the JSON type of one value first
 * and hand a mismatch to wrongType, which throws. Dates travel as text: readDate takes a string
 * through readString and passes it to dateFromText.
 */
#include "OstrelLink/JSONCoding.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace ostrellink {

using nlohmann::json;

namespace {

// nlohmann writes NaN and infinity as null instead of failing, so this walk has to come before the
// dump. It descends one call per level and stops at the first bad number.
void requireFiniteNumbers(const json& value) {
    switch (value.type()) {
        case json::value_t::number_float:
            if (!std::isfinite(value.get<double>())) {
                throw LinkError::encoding("a number is not finite and has no JSON form");
            }
            break;
        case json::value_t::object:
        case json::value_t::array:
            for (const auto& element : value) requireFiniteNumbers(element);
            break;
        default: break;
    }
}

// Null gets its own code, apart from other wrong types. Since this never returns, callers may use
// the value right after their check, and the integer readers end in it without a return. Only the
// type's name reaches the message, not the value.
[[noreturn]] void wrongType(const json& value, std::string_view what, const char* expected) {
    if (value.is_null()) {
        throw LinkError::decoding(LinkError::valueNotFound,
                                  std::string(what) + ": expected " + expected + ", found null");
    }
    throw LinkError::decoding(LinkError::typeMismatch,
                              std::string(what) + ": expected " + expected + ", found " + value.type_name());
}

// Reads a fixed number of decimal digits; none for anything else.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // The bounds come first, so no position past the end is read. Signs and blanks count as
    // non-digits: "+1" gives none.
    if (at + count > text.size()) return std::nullopt;
    int result = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        result = result * 10 + (text[i] - '0');
    }
    return result;
}

// A scan of the raw text that needs no valid JSON. Brackets inside strings do not count, and the
// escape flag keeps \" from ending a string: ["[\"["] reaches depth 1.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth equal to the limit passes; with a limit of 64 the 65th open bracket is
            // refused.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for zero above keeps stray closing brackets from wrapping the unsigned
            // count; such text is left for the parser to refuse.
            --depth;
        }
    }
    return false;
}

}  // namespace

std::string LinkEncoder::encodeJSON(const json& value) const {
    requireFiniteNumbers(value);
    try {
        // nlohmann's objects are ordered maps, so keys come out sorted by their bytes.
        return prettyPrinted_ ? value.dump(2) : value.dump();
    } catch (const json::exception&) {
        // The only failure left is a string that is not UTF-8; its bytes stay out of the message.
        throw LinkError::encoding("a string is not valid UTF-8 and has no JSON form");
    }
}

json LinkDecoder::parse(std::string_view text) const {
    if (nestsDeeperThan(text, maximumNesting)) {
        throw LinkError::decoding(LinkError::dataCorrupted,
                                  "nested deeper than " + std::to_string(maximumNesting) + " levels");
    }
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // parse_error derives from json::exception, so it has to be caught first for its offset to
        // be kept.
        throw syntaxError(e, e.byte);
    } catch (const json::exception& e) {
        // Other exceptions carry no offset. The out-of-range error for 1e999, for example, is told
        // as a syntax error at byte 0.
        throw syntaxError(e, 0);
    }
}

LinkError LinkDecoder::syntaxError(const json::exception& error, std::size_t byte) {
    // The parser's message quotes what it last read; only its fixed wording is looked at.
    const std::string_view message = error.what();
    const char* kind = "syntax error";
    if (message.find("invalid literal") != std::string_view::npos) {
        kind = "invalid literal";
    } else if (message.find("invalid number") != std::string_view::npos) {
        kind = "invalid number";
    } else if (message.find("invalid string") != std::string_view::npos) {
        kind = "invalid string";
    } else if (message.find("invalid comment") != std::string_view::npos) {
        kind = "invalid comment";
    } else if (message.find("invalid BOM") != std::string_view::npos) {
        kind = "invalid byte order mark";
    } else if (message.find("unexpected end of input") != std::string_view::npos) {
        // Tested before the bare "unexpected", which this wording also contains.
        kind = "unexpected end of input";
    } else if (message.find("unexpected") != std::string_view::npos) {
        kind = "unexpected token";
    }
    return LinkError::decoding(LinkError::dataCorrupted,
                               std::string("not JSON: ") + kind + " at byte " + std::to_string(byte));
}

namespace LinkJSON {

LinkEncoder encoder(bool prettyPrinted) { return LinkEncoder(prettyPrinted); }
LinkDecoder decoder() { return LinkDecoder(); }

std::string dateText(Date date) {
    using namespace std::chrono;
    // floor, not a cast, which would round towards zero: half a second before 1970 becomes -1 s,
    // written as 1969-12-31T23:59:59Z. Flooring the day as well keeps the time of day within 0 to
    // 86399 seconds.
    const auto seconds = floor<std::chrono::seconds>(date);
    const auto day = floor<days>(seconds);
    const year_month_day ymd{day};
    const hh_mm_ss time{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::optional<Date> dateFromText(std::string_view text) {
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SS followed by Z or ±HH:MM.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        // The length is tested before the separators, so the fixed positions read here exist.
        return std::nullopt;
    }
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // Second 60 and hour 24 are refused; month and day are left to the calendar check below.
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // Refuses month 13, day 0 and days the month lacks, such as 2025-02-29.
    if (!ymd.ok()) return std::nullopt;

    std::chrono::seconds offset{0};
    if (text.size() == 20 && text[19] == 'Z') {
        // UTC as written.
    } else if (text.size() == 25 && (text[19] == '+' || text[19] == '-') && text[22] == ':') {
        const auto oh = digits(text, 20, 2), om = digits(text, 23, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offset = hours{*oh} + minutes{*om};
        // The sign covers hours and minutes together: -05:30 is -19800 seconds.
        if (text[19] == '-') offset = -offset;
    } else {
        // A fractional second ends here, since "2025-03-01T12:34:56.5Z" has 22 characters and only
        // 20 or 25 are accepted.
        return std::nullopt;
    }

    // Subtracting the offset gives UTC and may change the day: 2025-03-01T00:30:00+01:00 is
    // 2025-02-28T23:30:00Z.
    const sys_seconds instant = sys_days{ymd} + hours{*h} + minutes{*mi} + std::chrono::seconds{*s} - offset;
    // Date counts nanoseconds, which reach only a few centuries either side of 1970.
    constexpr auto limit = duration_cast<std::chrono::seconds>(Date::duration::max()).count() - 1;
    const auto count = instant.time_since_epoch().count();
    // Compared in whole seconds, because converting an instant out of range to nanoseconds would
    // overflow.
    if (count > limit || count < -limit) return std::nullopt;
    return Date(instant);
}

// The result refers into the object, so it must not outlive it.
const json& member(const json& object, const char* key) {
    if (!object.is_object()) wrongType(object, std::string("the holder of \"") + key + "\"", "an object");
    const auto it = object.find(key);
    if (it == object.end()) {
        throw LinkError::decoding(LinkError::keyNotFound, std::string("missing key \"") + key + "\"");
    }
    if (it->is_null()) throw LinkError::decoding(LinkError::valueNotFound, std::string("null at \"") + key + "\"");
    return *it;
}

// The pointer leads into the object. Present but empty values such as false, 0 or "" are still
// returned.
const json* optionalMember(const json& object, const char* key) {
    if (!object.is_object()) wrongType(object, std::string("the holder of \"") + key + "\"", "an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string readString(const json& value, std::string_view what) {
    if (!value.is_string()) wrongType(value, what, "a string");
    return value.get<std::string>();
}

bool readBool(const json& value, std::string_view what) {
    if (!value.is_boolean()) wrongType(value, what, "a Boolean");
    return value.get<bool>();
}

const json& readArray(const json& value, std::string_view what) {
    if (!value.is_array()) wrongType(value, what, "an array");
    return value;
}

const json& readObject(const json& value, std::string_view what) {
    if (!value.is_object()) wrongType(value, what, "an object");
    return value;
}

// Integers are accepted too, but beyond 2^53 they may round: 9007199254740993 reads as
// 9007199254740992.
double readDouble(const json& value, std::string_view what) {
    if (!value.is_number()) wrongType(value, what, "a number");
    return value.get<double>();
}

std::int64_t readInt64(const json& value, std::string_view what) {
    // is_number_integer also holds for unsigned values, so this branch comes first.
    // 9223372036854775808 fails the bound and reaches the throw instead of turning negative.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(value.get<std::uint64_t>());
        }
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        // 3.0 reads as 3 and 3.5 is refused. NaN fails the comparison with itself, infinity the
        // range.
        const double number = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
            return static_cast<std::int64_t>(number);
        }
    }
    wrongType(value, what, "a signed 64-bit integer");
}

// Non-negative integers may be stored as signed, for example when built in code from an int, so
// both forms are taken; -1 is refused.
std::uint64_t readUInt64(const json& value, std::string_view what) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // An integer above the 64-bit range is parsed as a double, and so refused here.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    wrongType(value, what, "an unsigned 64-bit integer");
}

// A value that is no string fails in readString with its type error; only unreadable text gets
// dataCorrupted, and it is not quoted.
Date readDate(const json& value, std::string_view what) {
    const std::string text = readString(value, what);
    if (auto date = dateFromText(text)) return *date;
    throw LinkError::decoding(LinkError::dataCorrupted, std::string(what) + ": not a date in whole seconds");
}

}  // namespace LinkJSON

}  // namespace ostrellink
