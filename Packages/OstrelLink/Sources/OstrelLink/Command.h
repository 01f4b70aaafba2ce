#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "OstrelLink/Identifiers.h"
#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

/// One of the suite's operations. The set is open: a tag this app does not know reads as
/// `unknown` carrying the tag, so the command can still be acknowledged.
///
/// JSON: the keys of the operation, written into its command's object: "op" with the tag, then
/// the case's own keys, all required when reading. Keys a case does not use are ignored.
class Operation {
public:
    struct SetVisible {
        std::string item;
        bool visible = false;
        bool operator==(const SetVisible&) const = default;
    };
    struct SetVisibilityOwner {
        std::string item;
        VisibilityOwner owner;
        bool operator==(const SetVisibilityOwner&) const = default;
    };
    struct ApplyPreset {
        std::string preset;
        bool operator==(const ApplyPreset&) const = default;
    };
    struct OpenPanel {
        std::string item;
        bool operator==(const OpenPanel&) const = default;
    };
    struct ApplyProfile {
        std::string profileID;
        bool operator==(const ApplyProfile&) const = default;
    };
    struct Reveal {
        std::string itemKey;
        double durationSec = 0;  ///< compared numerically: a NaN duration equals nothing
        bool operator==(const Reveal&) const = default;
    };
    struct SetMenuBarIconVisible {
        bool visible = false;
        bool operator==(const SetMenuBarIconVisible&) const = default;
    };
    struct ActivateMode {
        std::string modeID;
        bool operator==(const ActivateMode&) const = default;
    };
    struct Unknown {
        std::string op;  ///< the tag as it was read
        bool operator==(const Unknown&) const = default;
    };

    using Case = std::variant<SetVisible, SetVisibilityOwner, ApplyPreset, OpenPanel, ApplyProfile, Reveal,
                              SetMenuBarIconVisible, ActivateMode, Unknown>;

    Operation() : value_(Unknown{}) {}
    /// Any one case is an operation.
    template <typename C>
    requires std::is_constructible_v<Case, C> Operation(C value)
        : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)

    static Operation setVisible(std::string item, bool visible) { return SetVisible{std::move(item), visible}; }
    static Operation setVisibilityOwner(std::string item, VisibilityOwner owner) {
        return SetVisibilityOwner{std::move(item), std::move(owner)};
    }
    static Operation applyPreset(std::string preset) { return ApplyPreset{std::move(preset)}; }
    static Operation openPanel(std::string item) { return OpenPanel{std::move(item)}; }
    static Operation applyProfile(std::string profileID) { return ApplyProfile{std::move(profileID)}; }
    static Operation reveal(std::string itemKey, double durationSec) { return Reveal{std::move(itemKey), durationSec}; }
    static Operation setMenuBarIconVisible(bool visible) { return SetMenuBarIconVisible{visible}; }
    static Operation activateMode(std::string modeID) { return ActivateMode{std::move(modeID)}; }
    static Operation unknown(std::string op) { return Unknown{std::move(op)}; }

    static constexpr std::int64_t schema = 1;

    const Case& value() const noexcept { return value_; }
    /// The case's payload when the operation is that case, else null.
    template <typename C>
    const C* as() const noexcept {
        return std::get_if<C>(&value_);
    }
    /// The "op" text: the case's tag, or the carried text of an unknown operation.
    std::string tag() const;

    bool operator==(const Operation&) const = default;

private:
    Case value_;
};

/// One command in an inbox: the sender's sequence number, the sender and the operation.
///
/// JSON: one object with "seq" (an unsigned 64-bit integer, read exactly), "from" and the
/// operation's keys.
struct Command {
    std::uint64_t seq = 0;
    AppID from;
    Operation op;

    static constexpr std::int64_t schema = 1;
    bool operator==(const Command&) const = default;
};

void to_json(nlohmann::json& j, const Operation& value);
void from_json(const nlohmann::json& j, Operation& value);
void to_json(nlohmann::json& j, const Command& value);
void from_json(const nlohmann::json& j, Command& value);

}  // namespace ostrellink
