/*
 * Translates the menu-bar vocabulary between enumerators, raw strings, localized titles and JSON,
 * and builds, names and checks menu-bar items. Part lookups go through one constant table, while
 * displays and layouts are compared case by case. Item titles and symbols are derived by mapping
 * parts to their domains first. JSON decoding runs the raw-string lookups and turns an empty
 * result into an exception, so an item is replaced as a whole or left alone. Nothing here keeps
 * mutable state of its own.
 */
#include "Vexa/MenuBarItems/MenuBarItemConfig.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/StrictJSON.h"
#include "Vexa/Platform/UUID.h"

namespace vexa {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// One row per part. `raw` is the name that is stored and parsed back, `wire` is output only, and
// `title` is the key handed to L10n::text.
struct PartInfo {
    MetricPart part;
    std::string_view raw;
    MetricID domain;
    std::string_view wire;
    const char* title;
};

// Rows must stand in the declaration order of MetricPart, because info() uses the enumerator's
// value as the index. For example, networkDown has value 3 and must be row 3, counted from zero. A
// swapped row would give a part another part's names and domain.
constexpr std::array<PartInfo, 11> partTable = {{
    {MetricPart::cpuTotal, "cpuTotal", MetricID::cpu, "total", "Total usage"},
    {MetricPart::memoryUsed, "memoryUsed", MetricID::memory, "used", "Used"},
    {MetricPart::memoryPressure, "memoryPressure", MetricID::memory, "pressure", "Pressure"},
    {MetricPart::networkDown, "networkDown", MetricID::network, "down", "Download"},
    {MetricPart::networkUp, "networkUp", MetricID::network, "up", "Upload"},
    {MetricPart::networkBoth, "networkBoth", MetricID::network, "both", "Download and upload"},
    {MetricPart::diskRead, "diskRead", MetricID::disk, "read", "Read"},
    {MetricPart::diskWrite, "diskWrite", MetricID::disk, "write", "Write"},
    {MetricPart::diskFree, "diskFree", MetricID::disk, "free", "Free space"},
    {MetricPart::batteryPercent, "batteryPercent", MetricID::battery, "percent", "Charge"},
    {MetricPart::gpuUsage, "gpuUsage", MetricID::gpu, "usage", "Usage"},
}};

// The index is not range-checked, so `part` must be a declared enumerator, with a value from 0 to
// 10.
const PartInfo& info(MetricPart part) { return partTable[static_cast<std::size_t>(part)]; }

}  // namespace

std::string_view toRaw(MetricPart part) { return info(part).raw; }

// Searches the `raw` column only, so "memoryUsed" is found while its wire name "used" gives none.
std::optional<MetricPart> metricPartFromRaw(std::string_view raw) {
    for (const PartInfo& entry : partTable) {
        if (entry.raw == raw) return entry.part;
    }
    return std::nullopt;
}

MetricID metricID(MetricPart part) { return info(part).domain; }

std::string_view wirePart(MetricPart part) { return info(part).wire; }

std::string title(MetricPart part) { return L10n::text(info(part).title); }

// Matches by domain, not by part: networkDown's domain, network, leads back to networkBoth.
std::optional<MetricPart> primaryPart(MetricID domain) {
    for (MetricPart part : primaryMetricParts) {
        if (metricID(part) == domain) return part;
    }
    return std::nullopt;
}

std::string metricTitle(MetricID domain) {
    switch (domain) {
        case MetricID::cpu: return L10n::text("CPU");
        case MetricID::memory: return L10n::text("Memory");
        case MetricID::network: return L10n::text("Network");
        case MetricID::disk: return L10n::text("Disk");
        case MetricID::battery: return L10n::text("Battery");
        case MetricID::gpu: return L10n::text("GPU");
        case MetricID::sensors: return L10n::text("Sensors");
        case MetricID::combined: return L10n::text("Meridune");
        case MetricID::power:
        case MetricID::processes:
        case MetricID::netproc: return std::string(toRaw(domain));
    }
    // Reached only by a value that is no declared enumerator; every declared case returns inside
    // the switch.
    return std::string(toRaw(domain));
}

std::string_view toRaw(MenuBarDisplay display) { return display == MenuBarDisplay::iconText ? "iconText" : "text"; }

std::optional<MenuBarDisplay> menuBarDisplayFromRaw(std::string_view raw) {
    if (raw == "text") return MenuBarDisplay::text;
    if (raw == "iconText") return MenuBarDisplay::iconText;
    return std::nullopt;
}

std::string title(MenuBarDisplay display) {
    return L10n::text(display == MenuBarDisplay::iconText ? "Icon + Number" : "Number");
}

std::string_view toRaw(MenuBarLayout layout) { return layout == MenuBarLayout::stacked ? "stacked" : "inline"; }

std::optional<MenuBarLayout> menuBarLayoutFromRaw(std::string_view raw) {
    if (raw == "inline") return MenuBarLayout::inline_;
    if (raw == "stacked") return MenuBarLayout::stacked;
    return std::nullopt;
}

std::string title(MenuBarLayout layout) { return L10n::text(layout == MenuBarLayout::stacked ? "Stacked" : "Inline"); }

std::string itemSymbol(MetricID domain) {
    const auto own = symbolName(domain);
    return std::string(own.empty() ? dialSymbol : own);
}

// The empty check has to come first, since front() on an empty vector is undefined.
std::string MenuBarItemConfig::symbol() const {
    return metrics.empty() ? std::string(dialSymbol) : itemSymbol(metricID(metrics.front()));
}

std::vector<MetricID> MenuBarItemConfig::metricIDs() const {
    std::vector<MetricID> ids;
    ids.reserve(metrics.size());
    for (MetricPart part : metrics) ids.push_back(metricID(part));
    return ids;
}

std::string MenuBarItemConfig::defaultName() const {
    std::string result;
    for (MetricID domain : metricIDs()) {
        // The separator goes in before every title but the first, so CPU and memory parts give
        // "CPU + Memory" when the titles are untranslated.
        if (!result.empty()) result += " + ";
        result += metricTitle(domain);
    }
    return result;
}

// The vector comparison is exact in order and length: memoryUsed before cpuTotal, or a third part,
// does not qualify.
bool MenuBarItemConfig::showsMeriduneMark() const {
    return metrics == std::vector<MetricPart>{MetricPart::cpuTotal, MetricPart::memoryUsed} &&
           display == MenuBarDisplay::iconText && layout == MenuBarLayout::stacked;
}

bool MenuBarItemConfig::isItemID(std::string_view candidate) {
    static constexpr std::string_view prefix = "mbi-";
    if (!candidate.starts_with(prefix)) return false;
    std::string_view rest = candidate.substr(prefix.size());
    // The limit excludes the prefix, so a whole identifier has 5 to 68 bytes.
    if (rest.empty() || rest.size() > 64) return false;
    for (char c : rest) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::string MenuBarItemConfig::newItemID() {
    std::string id = "mbi-" + UUID::random().uuidString();
    // Lower case is required because isItemID refuses A to Z. The lambda takes unsigned char
    // because std::tolower is undefined for negative values other than EOF.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id;
}

// The empty name makes displayName() fall back to the domain titles, and these parts, display and
// layout are exactly what showsMeriduneMark() tests for. Change them together.
MenuBarItemConfig MenuBarItemConfig::combined(bool visible) {
    return MenuBarItemConfig{
        .id = newItemID(),
        .name = "",
        .metrics = {MetricPart::cpuTotal, MetricPart::memoryUsed},
        .display = MenuBarDisplay::iconText,
        .layout = MenuBarLayout::stacked,
        .visible = visible,
    };
}

void to_json(json& j, MetricPart v) { j = toRaw(v); }
void to_json(ordered_json& j, MetricPart v) { j = toRaw(v); }
// `v` is assigned only after the lookup succeeds, so a throw leaves it as it was.
void from_json(const json& j, MetricPart& v) {
    auto part = metricPartFromRaw(strictjson::readString(j));
    if (!part) throw std::invalid_argument("unknown metric part");
    v = *part;
}

void to_json(json& j, MenuBarDisplay v) { j = toRaw(v); }
void to_json(ordered_json& j, MenuBarDisplay v) { j = toRaw(v); }
void from_json(const json& j, MenuBarDisplay& v) {
    auto display = menuBarDisplayFromRaw(strictjson::readString(j));
    if (!display) throw std::invalid_argument("unknown menu bar display");
    v = *display;
}

void to_json(json& j, MenuBarLayout v) { j = toRaw(v); }
void to_json(ordered_json& j, MenuBarLayout v) { j = toRaw(v); }
void from_json(const json& j, MenuBarLayout& v) {
    auto layout = menuBarLayoutFromRaw(strictjson::readString(j));
    if (!layout) throw std::invalid_argument("unknown menu bar layout");
    v = *layout;
}

void to_json(ordered_json& j, const MenuBarItemConfig& item) {
    ordered_json metrics = ordered_json::array();
    for (MetricPart part : item.metrics) metrics.push_back(toRaw(part));
    // Starting from a fresh object drops whatever `j` held; ordered_json then keeps the keys in
    // the order they are inserted below.
    j = ordered_json::object();
    j["id"] = item.id;
    j["name"] = item.name;
    j["metrics"] = std::move(metrics);
    j["display"] = toRaw(item.display);
    j["layout"] = toRaw(item.layout);
    j["visible"] = item.visible;
}

// Checks value types and raw names only. The form of the identifier and the number and domains of
// the parts are not checked here, so an empty "metrics" list decodes.
void from_json(const json& j, MenuBarItemConfig& item) {
    using namespace strictjson;
    MenuBarItemConfig decoded;
    decoded.id = readString(member(j, "id"));
    decoded.name = readString(member(j, "name"));
    // One unknown part name throws and so rejects the whole item, rather than being skipped.
    decoded.metrics =
        readList<MetricPart>(member(j, "metrics"), [](const json& part) { return part.get<MetricPart>(); });
    decoded.display = member(j, "display").get<MenuBarDisplay>();
    decoded.layout = member(j, "layout").get<MenuBarLayout>();
    decoded.visible = readBool(member(j, "visible"));
    // Every read that can throw is done by now, so a failed decode never reaches `item`.
    item = std::move(decoded);
}

}  // namespace vexa
