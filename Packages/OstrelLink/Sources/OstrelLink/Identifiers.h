#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// The named values below are initialized before any other code runs. clang with GNU's standard
// library cannot evaluate a std::string constructor at compile time, so there (the fuzz build)
// they are initialized like any other constant of the program.
#if defined(__clang__) && !defined(_LIBCPP_VERSION)
#define OSTRELLINK_CONSTINIT
#else
#define OSTRELLINK_CONSTINIT constinit
#endif

// The suite's open vocabularies. Apps of different versions exchange documents, so a value this
// app does not know is kept and written back as it came, never rejected.

namespace ostrellink {

/// Which app of the suite. Any text is an identifier, the empty one included; nothing is folded,
/// trimmed or checked.
struct AppID {
    std::string rawValue;

    static constexpr std::int64_t schema = 1;
    static const AppID ferrow;  ///< the sibling menu-bar manager
    static const AppID vexa;    ///< this app
    static const AppID prisel;
    static const AppID vintry;  ///< the sibling network inspector

    bool operator==(const AppID&) const = default;
};

inline OSTRELLINK_CONSTINIT const AppID AppID::ferrow{"ferrow"};
inline OSTRELLINK_CONSTINIT const AppID AppID::vexa{"vexa"};
inline OSTRELLINK_CONSTINIT const AppID AppID::prisel{"prisel"};
inline OSTRELLINK_CONSTINIT const AppID AppID::vintry{"vintry"};

/// Who decided that a menu-bar item is shown or hidden.
struct VisibilityOwner {
    std::string rawValue;

    static constexpr std::int64_t schema = 1;
    static const VisibilityOwner user;       ///< the default owner of every item
    static const VisibilityOwner ferrow;     ///< the sibling menu-bar manager, through a link command
    static const VisibilityOwner vexaSmart;  ///< Smart Reveal shows the item; published documents only

    bool operator==(const VisibilityOwner&) const = default;
};

inline OSTRELLINK_CONSTINIT const VisibilityOwner VisibilityOwner::user{"user"};
inline OSTRELLINK_CONSTINIT const VisibilityOwner VisibilityOwner::ferrow{"ferrow"};
inline OSTRELLINK_CONSTINIT const VisibilityOwner VisibilityOwner::vexaSmart{"vexa-smart"};

/// How urgent an item's attention marker is. Levels compare for equality only, by their text:
/// unknown("info") equals info.
class AttentionLevel {
public:
    enum class Case { unknown, info, warning, critical };

    /// An unknown level carrying the empty text.
    AttentionLevel() = default;
    /// Never fails: exactly "info", "warning" or "critical" (case-sensitive) name a level; any
    /// other text is an unknown level carrying it.
    explicit AttentionLevel(std::string rawValue);
    /// An unknown level carrying the text as it is, even one of the three names.
    static AttentionLevel unknown(std::string text);

    static const AttentionLevel info;
    static const AttentionLevel warning;
    static const AttentionLevel critical;
    static constexpr std::int64_t schema = 1;

    Case kind() const noexcept { return kind_; }
    const std::string& rawValue() const noexcept { return rawValue_; }

    bool operator==(const AttentionLevel& other) const { return rawValue_ == other.rawValue_; }

private:
    constexpr AttentionLevel(Case kind, const char* rawValue) : kind_(kind), rawValue_(rawValue) {}

    Case kind_ = Case::unknown;
    std::string rawValue_;
};

inline OSTRELLINK_CONSTINIT const AttentionLevel AttentionLevel::info{Case::info, "info"};
inline OSTRELLINK_CONSTINIT const AttentionLevel AttentionLevel::warning{Case::warning, "warning"};
inline OSTRELLINK_CONSTINIT const AttentionLevel AttentionLevel::critical{Case::critical, "critical"};

// JSON form: one string holding the raw value. Reading anything but a string throws LinkError
// (decoding domain, typeMismatch; valueNotFound for null).
void to_json(nlohmann::json& j, const AppID& value);
void from_json(const nlohmann::json& j, AppID& value);
void to_json(nlohmann::json& j, const VisibilityOwner& value);
void from_json(const nlohmann::json& j, VisibilityOwner& value);
void to_json(nlohmann::json& j, const AttentionLevel& value);
void from_json(const nlohmann::json& j, AttentionLevel& value);

}  // namespace ostrellink

template <>
struct std::hash<ostrellink::AppID> {
    std::size_t operator()(const ostrellink::AppID& id) const noexcept { return std::hash<std::string>{}(id.rawValue); }
};

template <>
struct std::hash<ostrellink::VisibilityOwner> {
    std::size_t operator()(const ostrellink::VisibilityOwner& owner) const noexcept {
        return std::hash<std::string>{}(owner.rawValue);
    }
};

template <>
struct std::hash<ostrellink::AttentionLevel> {
    std::size_t operator()(const ostrellink::AttentionLevel& level) const noexcept {
        return std::hash<std::string>{}(level.rawValue());
    }
};
