#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Vexa/MetricsEngine/MetricID.h"

namespace vexa {

/// The readings an item or a panel section can show. Declaration order is the order of every
/// per-part table.
enum class MetricPart {
    cpuTotal,
    memoryUsed,
    memoryPressure,
    networkDown,
    networkUp,
    networkBoth,
    diskRead,
    diskWrite,
    diskFree,
    batteryPercent,
    gpuUsage,
};

inline constexpr std::array<MetricPart, 11> allMetricParts = {
    MetricPart::cpuTotal,  MetricPart::memoryUsed,     MetricPart::memoryPressure, MetricPart::networkDown,
    MetricPart::networkUp, MetricPart::networkBoth,    MetricPart::diskRead,       MetricPart::diskWrite,
    MetricPart::diskFree,  MetricPart::batteryPercent, MetricPart::gpuUsage,
};

/// The part that stands for each sampled domain, in the order items are added for domains.
inline constexpr std::array<MetricPart, 6> primaryMetricParts = {
    MetricPart::cpuTotal, MetricPart::memoryUsed,     MetricPart::networkBoth,
    MetricPart::diskFree, MetricPart::batteryPercent, MetricPart::gpuUsage,
};

/// The case name.
std::string_view toRaw(MetricPart part);
/// Exact, case-sensitive match of a case name; anything else is none.
std::optional<MetricPart> metricPartFromRaw(std::string_view raw);
/// The domain the part belongs to (never sensors, power, processes, netproc or combined).
MetricID metricID(MetricPart part);
/// The part's short name in published documents; not localized.
std::string_view wirePart(MetricPart part);
/// The part's localized title within its domain.
std::string title(MetricPart part);
/// The primary part of a sampled domain; none for the other domains.
std::optional<MetricPart> primaryPart(MetricID domain);

/// The localized title of a metric domain; power, processes and netproc keep their raw names.
std::string metricTitle(MetricID domain);

enum class MenuBarDisplay {
    text,      // the reading only
    iconText,  // a symbol in front of the reading
};

inline constexpr std::array<MenuBarDisplay, 2> allMenuBarDisplays = {MenuBarDisplay::text, MenuBarDisplay::iconText};

std::string_view toRaw(MenuBarDisplay display);
std::optional<MenuBarDisplay> menuBarDisplayFromRaw(std::string_view raw);
std::string title(MenuBarDisplay display);

enum class MenuBarLayout {
    inline_,  // raw value "inline": all parts side by side
    stacked,  // two rows
};

inline constexpr std::array<MenuBarLayout, 2> allMenuBarLayouts = {MenuBarLayout::inline_, MenuBarLayout::stacked};

std::string_view toRaw(MenuBarLayout layout);
std::optional<MenuBarLayout> menuBarLayoutFromRaw(std::string_view raw);
std::string title(MenuBarLayout layout);

/// One configured menu-bar item. `id` is fixed once the item exists: it is the status item's
/// autosave suffix, the target of Smart Reveal rules and the identifier in published documents.
struct MenuBarItemConfig {
    std::string id;
    /// Empty means the item is shown under its default name.
    std::string name;
    /// One to three parts in display order, each from a different domain, in a stored item.
    std::vector<MetricPart> metrics;
    MenuBarDisplay display = MenuBarDisplay::text;
    /// Always inline for a stored one-part item.
    MenuBarLayout layout = MenuBarLayout::inline_;
    bool visible = true;

    bool operator==(const MenuBarItemConfig&) const = default;

    /// The symbol image name chosen by the first part.
    std::string symbol() const;
    /// The domain of every part, in order, duplicates kept.
    std::vector<MetricID> metricIDs() const;
    /// The domain titles joined with " + "; empty for an item without parts.
    std::string defaultName() const;
    /// The name, or the default name when the name is empty.
    std::string displayName() const { return name.empty() ? defaultName() : name; }
    /// Only the stacked icon-and-number CPU + Memory item carries the product mark.
    bool showsMeriduneMark() const;

    /// "mbi-" followed by 1 to 64 bytes, each a to z, 0 to 9 or "-".
    static bool isItemID(std::string_view candidate);
    /// "mbi-" followed by a fresh random UUID in lower case.
    static std::string newItemID();
    /// A new CPU + Memory item (icon and number, stacked) with a new identifier.
    static MenuBarItemConfig combined(bool visible);
};

/// The symbol of an item without parts.
inline constexpr std::string_view dialSymbol = "gauge";

/// The symbol of an item whose first part is of `domain`: the domain's own, or the dial.
std::string itemSymbol(MetricID domain);

// Raw-value coding of the vocabulary; decoding throws std::invalid_argument for an unknown
// string and nlohmann::json::type_error for a value that is not a string.
void to_json(nlohmann::json& j, MetricPart v);
void from_json(const nlohmann::json& j, MetricPart& v);
void to_json(nlohmann::ordered_json& j, MetricPart v);
void to_json(nlohmann::json& j, MenuBarDisplay v);
void from_json(const nlohmann::json& j, MenuBarDisplay& v);
void to_json(nlohmann::ordered_json& j, MenuBarDisplay v);
void to_json(nlohmann::json& j, MenuBarLayout v);
void from_json(const nlohmann::json& j, MenuBarLayout& v);
void to_json(nlohmann::ordered_json& j, MenuBarLayout v);

// An item is an object with "id", "name", "metrics", "display", "layout" and "visible", written
// in that order. Decoding is strict: every key is required with a value of its own type (other
// keys are ignored) and a failure throws rather than yielding part of an item.
void to_json(nlohmann::ordered_json& j, const MenuBarItemConfig& item);
void from_json(const nlohmann::json& j, MenuBarItemConfig& item);

}  // namespace vexa
