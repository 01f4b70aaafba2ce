/*
 * Turns operations and commands into JSON objects and back. Writing dispatches on the variant
 * inside the operation: one visitor gives the tag, another adds that case's keys. Reading goes the
 * other way, comparing the "op" text with the known tags and handing the case's keys to the
 * matching factory. A command shares one flat object with its operation, so its converters call
 * the operation's and handle only "seq" and "from" themselves.
 */
#include "OstrelLink/Command.h"

#include <nlohmann/json.hpp>

#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

using nlohmann::json;
using namespace LinkJSON;

namespace {

// The tags of the known cases, in the order they are compared.
constexpr std::string_view setVisibleTag = "setVisible";
constexpr std::string_view setVisibilityOwnerTag = "setVisibilityOwner";
constexpr std::string_view applyPresetTag = "applyPreset";
constexpr std::string_view openPanelTag = "openPanel";
constexpr std::string_view applyProfileTag = "applyProfile";
constexpr std::string_view revealTag = "reveal";
constexpr std::string_view setMenuBarIconVisibleTag = "setMenuBarIconVisible";
constexpr std::string_view activateModeTag = "activateMode";

std::string stringAt(const json& j, const char* key) { return readString(member(j, key), key); }
bool boolAt(const json& j, const char* key) { return readBool(member(j, key), key); }

// std::visit needs an overload for each alternative of Operation::Case, so a case added to the
// variant does not compile until it has one here and in KeysOf. The comparisons in from_json have
// no such check: a tag left out there falls through to unknown.
struct TagOf {
    std::string operator()(const Operation::SetVisible&) const { return std::string(setVisibleTag); }
    std::string operator()(const Operation::SetVisibilityOwner&) const { return std::string(setVisibilityOwnerTag); }
    std::string operator()(const Operation::ApplyPreset&) const { return std::string(applyPresetTag); }
    std::string operator()(const Operation::OpenPanel&) const { return std::string(openPanelTag); }
    std::string operator()(const Operation::ApplyProfile&) const { return std::string(applyProfileTag); }
    std::string operator()(const Operation::Reveal&) const { return std::string(revealTag); }
    std::string operator()(const Operation::SetMenuBarIconVisible&) const {
        return std::string(setMenuBarIconVisibleTag);
    }
    std::string operator()(const Operation::ActivateMode&) const { return std::string(activateModeTag); }
    std::string operator()(const Operation::Unknown& c) const { return c.op; }
};

// Writes the case's own keys beside "op".
struct KeysOf {
    // Refers to the caller's object, which to_json has already given its "op"; the const call
    // operators can still write through the reference.
    json& j;
    void operator()(const Operation::SetVisible& c) const {
        j["item"] = c.item;
        j["visible"] = c.visible;
    }
    void operator()(const Operation::SetVisibilityOwner& c) const {
        j["item"] = c.item;
        j["owner"] = c.owner;
    }
    void operator()(const Operation::ApplyPreset& c) const { j["preset"] = c.preset; }
    void operator()(const Operation::OpenPanel& c) const { j["item"] = c.item; }
    void operator()(const Operation::ApplyProfile& c) const { j["profileID"] = c.profileID; }
    void operator()(const Operation::Reveal& c) const {
        j["itemKey"] = c.itemKey;
        j["durationSec"] = c.durationSec;
    }
    void operator()(const Operation::SetMenuBarIconVisible& c) const { j["visible"] = c.visible; }
    void operator()(const Operation::ActivateMode& c) const { j["modeID"] = c.modeID; }
    void operator()(const Operation::Unknown&) const {}
};

}  // namespace

std::string Operation::tag() const { return std::visit(TagOf{}, value_); }

void to_json(json& j, const Operation& value) {
    j = json::object();
    j["op"] = value.tag();
    std::visit(KeysOf{j}, value.value());
}

void from_json(const json& j, Operation& value) {
    const std::string tag = stringAt(j, "op");
    if (tag == setVisibleTag) {
        value = Operation::setVisible(stringAt(j, "item"), boolAt(j, "visible"));
    } else if (tag == setVisibilityOwnerTag) {
        value = Operation::setVisibilityOwner(stringAt(j, "item"), member(j, "owner").get<VisibilityOwner>());
    } else if (tag == applyPresetTag) {
        value = Operation::applyPreset(stringAt(j, "preset"));
    } else if (tag == openPanelTag) {
        value = Operation::openPanel(stringAt(j, "item"));
    } else if (tag == applyProfileTag) {
        value = Operation::applyProfile(stringAt(j, "profileID"));
    } else if (tag == revealTag) {
        value = Operation::reveal(stringAt(j, "itemKey"), readDouble(member(j, "durationSec"), "durationSec"));
    } else if (tag == setMenuBarIconVisibleTag) {
        value = Operation::setMenuBarIconVisible(boolAt(j, "visible"));
    } else if (tag == activateModeTag) {
        value = Operation::activateMode(stringAt(j, "modeID"));
    } else {
        // Only the tag is kept: {"op":"dim","level":3} becomes Unknown{"dim"} and is written back
        // as {"op":"dim"}, without "level".
        value = Operation::unknown(tag);
    }
}

void to_json(json& j, const Command& value) {
    // Must come first: the operation's to_json replaces j with a new object and would wipe "seq"
    // and "from" if they were already set.
    to_json(j, value.op);
    j["seq"] = value.seq;
    j["from"] = value.from;
}

void from_json(const json& j, Command& value) {
    // Filled aside and moved over at the end, so a throw from any read leaves the caller's command
    // as it was. The lossy inbox reading catches LinkError and JSON exceptions from here and
    // counts the element as skipped.
    Command out;
    out.seq = readUInt64(member(j, "seq"), "seq");
    out.from = member(j, "from").get<AppID>();
    from_json(j, out.op);
    value = std::move(out);
}

}  // namespace ostrellink
