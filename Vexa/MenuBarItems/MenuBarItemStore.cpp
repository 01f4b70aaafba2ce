/*
 * Keeps an ordered list of menu-bar items in memory and mirrors it as a JSON document in the
 * defaults. The constructor fills the list from launch metrics, the stored document or older
 * per-metric keys, taking the first source that applies. Edits build a changed copy of the list,
 * pass it through `setItems`, then call `persist` and `announce`. Loading and saving share the
 * rules of `isStorable`, and the text helpers make a name fit for JSON before it is stored.
 */
#include "Vexa/MenuBarItems/MenuBarItemStore.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/StrictJSON.h"

namespace vexa {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view combinedVisibleKey = "vexa.visible.combined";
constexpr std::string_view visiblePrefix = "vexa.visible.";
constexpr std::string_view stylePrefix = "vexa.style.";
// Written into each document and compared for equality on reading, so a document with version 2 is
// turned down as a whole.
constexpr long long documentVersion = 1;

// The raw domain name is part of the stored key: `stylePrefix` with the cpu domain gives
// "vexa.style.cpu".
std::string key(std::string_view prefix, MetricID domain) { return std::string(prefix) + std::string(toRaw(domain)); }

// White space and line breaks as Unicode defines them (categories Zs, Zl, Zp and the controls
// tab to carriage return and next line).
bool isWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the well-formed UTF-8 sequence at `text[at]`; none for anything else.
std::optional<std::pair<char32_t, std::size_t>> decodeAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte; the loop adds six bits per continuation byte. For
    // E3 80 80 the mask is 0x0F, which leaves 3, and two shifts by six make 0x3000, the
    // ideographic space.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    return std::pair<char32_t, std::size_t>{c, length};
}

// Length of the well-formed UTF-8 sequence at `text[at]` (no overlong forms, surrogates or code
// points past U+10FFFF, as the JSON writer demands); 0 for anything else.
std::size_t wellFormedLength(std::string_view text, std::size_t at) {
    // A position past the end reads as 0, which lies in none of the continuation ranges, so a
    // sequence cut off by the end of the text fails without a bounds test of its own.
    auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    auto within = [](unsigned c, unsigned low, unsigned high) { return c >= low && c <= high; };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (within(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (within(lead, 0xE0, 0xEF)) {
        length = 3;
        // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F a
        // surrogate (ED A0 80 is U+D800).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (within(lead, 0xF0, 0xF4)) {
        length = 4;
        // F0 followed by less than 90 would spend four bytes on a character below U+10000, and F4
        // followed by more than 8F would pass U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (!within(byte(at + 1), low, high)) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!within(byte(at + i), 0x80, 0xBF)) return 0;
    }
    return length;
}

// The set drops repeated domains, so two parts of one domain leave a single entry and the sizes
// differ. An empty list passes, which is why `isStorable` tests for that itself.
bool hasDistinctDomains(const std::vector<MetricPart>& parts) {
    std::set<MetricID> domains;
    for (MetricPart part : parts) domains.insert(metricID(part));
    return domains.size() == parts.size();
}

}  // namespace

std::string repairedItemName(std::string_view name) {
    std::string repaired;
    repaired.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        if (const std::size_t length = wellFormedLength(name, at)) {
            repaired.append(name.substr(at, length));
            at += length;
        } else {
            // Only one byte is skipped, so that a good character right after a broken sequence
            // survives: E2 82 41 becomes two replacement marks and then A.
            repaired += "\uFFFD";
            ++at;
        }
    }
    return repaired;
}

// A byte that cannot be decoded counts as content and ends the trimming on its side, which is one
// reason why `save` repairs the name first.
std::string trimmedItemName(std::string_view name) {
    std::size_t begin = 0;
    while (begin < name.size()) {
        auto decoded = decodeAt(name, begin);
        if (!decoded || !isWhitespaceOrNewline(decoded->first)) break;
        begin += decoded->second;
    }
    std::size_t end = name.size();
    while (end > begin) {
        // Step back to the first byte of the last character (at most three continuation bytes).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) --start;
        auto decoded = decodeAt(name, start);
        // The decoded character must end exactly at `end`. In a name that ends with a space and a
        // stray 0x80, the step back lands on the space, whose length of 1 does not reach the end,
        // and trimming stops.
        if (!decoded || start + decoded->second != end || !isWhitespaceOrNewline(decoded->first)) break;
        end = start;
    }
    return std::string(name.substr(begin, end - begin));
}

std::optional<std::string> encodeMenuBarItemsDocument(const std::vector<MenuBarItemConfig>& items) {
    // The ordered type keeps the order of insertion; the plain one would sort the keys and put
    // "items" before "version".
    ordered_json document = ordered_json::object();
    document["version"] = documentVersion;
    ordered_json list = ordered_json::array();
    for (const MenuBarItemConfig& item : items) list.push_back(item);
    document["items"] = std::move(list);
    std::string text;
    try {
        text = document.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
    // The platform's encoder escapes the solidus; a "/" can only occur inside a string here.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // "\/" is a standard JSON escape, so the parser gives back the plain "/" and the decoder
        // needs no counterpart to this step.
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::optional<std::vector<MenuBarItemConfig>> decodeMenuBarItemsDocument(std::string_view document) {
    std::string why;
    return decodeMenuBarItemsDocument(document, why);
}

// All or nothing: one bad item rejects the whole document. `why` is written only on failure, and
// the constructor relies on that when it takes an empty reason to mean that nothing went wrong.
std::optional<std::vector<MenuBarItemConfig>> decodeMenuBarItemsDocument(std::string_view document, std::string& why) {
    std::vector<MenuBarItemConfig> items;
    json root;
    try {
        root = json::parse(document.begin(), document.end());
    } catch (const json::exception&) {
        why = "it is not JSON";
        return std::nullopt;
    }
    try {
        if (!root.is_object() || !root.contains("items") || !root.at("items").is_array()) {
            why = "it is not an items document";
            return std::nullopt;
        }
        if (strictjson::readInt64(root.at("version")) != documentVersion) {
            why = "it is of another version";
            return std::nullopt;
        }
    } catch (const std::exception&) {
        why = "its version cannot be read";
        return std::nullopt;
    }
    const json& list = root.at("items");
    items.reserve(list.size());
    for (const json& entry : list) {
        try {
            items.push_back(entry.get<MenuBarItemConfig>());
        } catch (const std::exception&) {
            // A missing member, a value of another type or an unknown part, display or layout.
            why = "an item in it cannot be read";
            return std::nullopt;
        }
    }
    std::set<std::string> ids;
    for (const MenuBarItemConfig& item : items) {
        if (!MenuBarItemStore::isStorable(item)) {
            why = "an item in it has no valid identifier or not one to three metrics of different kinds";
            return std::nullopt;
        }
        ids.insert(item.id);
    }
    // The set holds each identifier once, so a smaller size shows a repeat. `save`, `remove` and
    // `move` act on the first match and could not reach a second item.
    if (ids.size() != items.size()) {
        why = "two items in it have the same identifier";
        return std::nullopt;
    }
    return items;
}

bool MenuBarItemStore::isStorable(const MenuBarItemConfig& item) {
    return MenuBarItemConfig::isItemID(item.id) && !item.metrics.empty() && item.metrics.size() <= 3 &&
           hasDistinctDomains(item.metrics);
}

MenuBarItemStore::MenuBarItemStore(Defaults& defaults, std::optional<std::vector<MetricID>> launchMetrics)
    : defaults_(defaults), transient_(launchMetrics.has_value()) {
    // Tests for a value, not for content: an empty list of launch metrics still makes a transient
    // store, with no items.
    if (launchMetrics) {
        items_ = launchItems(*launchMetrics);
        return;
    }
    const std::string documentKeyString(documentKey);
    std::string why;
    if (std::optional<Defaults::Data> stored = defaults_.data(documentKeyString)) {
        std::string_view text(reinterpret_cast<const char*>(stored->data()), stored->size());
        if (auto decoded = decodeMenuBarItemsDocument(text, why)) {
            items_ = std::move(*decoded);
            return;
        }
    } else if (defaults_.contains(documentKeyString)) {
        why = "it is not a document";
    }
    // Still empty when the key does not exist at all, which is the normal first start and is not
    // reported.
    if (!why.empty()) {
        reportUnusableStoredValue(defaults_, documentKeyString, "menu bar items", why,
                                  "the items of earlier settings, or the default ones, are used");
    }
    // While an unusable document is present, `migrate` counts it as an older setting, so without
    // other keys the result is the combined item alone, not the first-start pair.
    items_ = migrate(defaults_);
    // An unusable document, or a value of another type, stays until the user changes something:
    // it may still be readable by the version that wrote it.
    if (!defaults_.contains(documentKeyString)) persist();
}

void MenuBarItemStore::setItems(std::vector<MenuBarItemConfig> items) {
    // Nothing is validated here, and a list set this way reaches the defaults with the next edit
    // that persists.
    if (items == items_) return;
    items_ = std::move(items);
    observers_.notify();
}

bool MenuBarItemStore::save(const MenuBarItemConfig& item) {
    if (!isStorable(item)) return false;
    MenuBarItemConfig normalized = item;
    // A name the document cannot hold would make every later write fail.
    normalized.name = trimmedItemName(repairedItemName(item.name));
    // Done before the comparison below, so a one-part item handed in with a stacked layout still
    // equals its stored inline form and causes no write.
    if (normalized.metrics.size() == 1) normalized.layout = MenuBarLayout::inline_;

    // A copy is edited because `setItems` compares against `items_`; a change made in place would
    // look equal and observers would not be told.
    std::vector<MenuBarItemConfig> updated = items_;
    auto existing = std::find_if(updated.begin(), updated.end(), [&](const auto& i) { return i.id == normalized.id; });
    if (existing != updated.end()) {
        if (*existing == normalized) return true;
        *existing = std::move(normalized);
    } else {
        updated.push_back(std::move(normalized));
    }
    setItems(std::move(updated));
    persist();
    announce();
    return true;
}

void MenuBarItemStore::remove(const std::string& id) {
    std::vector<MenuBarItemConfig> updated = items_;
    auto found = std::find_if(updated.begin(), updated.end(), [&](const auto& i) { return i.id == id; });
    if (found == updated.end()) return;
    updated.erase(found);
    setItems(std::move(updated));
    persist();
    announce();
}

void MenuBarItemStore::move(const std::string& id, const std::string& onto) {
    if (id == onto) return;
    auto indexOf = [&](const std::string& wanted) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].id == wanted) return i;
        }
        return std::nullopt;
    };
    std::optional<std::size_t> from = indexOf(id);
    std::optional<std::size_t> to = indexOf(onto);
    if (!from || !to) return;
    reorder(*from, *to);
}

void MenuBarItemStore::move(const std::string& id, int offset) {
    auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.id == id; });
    if (found == items_.end()) return;
    // Wide arithmetic keeps a large offset from overflowing. From index 0, an offset of -1 gives
    // -1 and is refused, not wrapped round to the end.
    long long target = static_cast<long long>(found - items_.begin()) + offset;
    if (target < 0 || target >= static_cast<long long>(items_.size())) return;
    reorder(static_cast<std::size_t>(found - items_.begin()), static_cast<std::size_t>(target));
}

// Both indices must be inside the list. `to` is the final index and needs no correction after the
// erase: with A B C D, moving 0 to 2 leaves B C D and then gives B C A D. Moving to the last index
// inserts at the end.
void MenuBarItemStore::reorder(std::size_t from, std::size_t to) {
    std::vector<MenuBarItemConfig> updated = items_;
    MenuBarItemConfig moved = std::move(updated[from]);
    updated.erase(updated.begin() + static_cast<std::ptrdiff_t>(from));
    updated.insert(updated.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    setItems(std::move(updated));
    persist();
    announce();
}

void MenuBarItemStore::persist() {
    if (transient_) return;
    std::optional<std::string> document = encodeMenuBarItemsDocument(items_);
    if (!document) return;
    // A write the defaults refuse leaves the previous document; the next change writes it again.
    defaults_.setData(std::string(documentKey), Defaults::Data(document->begin(), document->end()));
}

void MenuBarItemStore::announce() {
    // A copy, so that the callback may replace itself.
    if (auto callback = onChange) callback();
}

std::vector<MenuBarItemConfig> MenuBarItemStore::migrate(const Defaults& defaults) {
    // The presence of a key counts, not its value, so a user who had turned everything off is not
    // given the first-start items.
    bool hasOlderSettings =
        defaults.contains(std::string(documentKey)) || defaults.contains(std::string(combinedVisibleKey)) ||
        std::any_of(primaryMetricParts.begin(), primaryMetricParts.end(),
                    [&](MetricPart part) { return defaults.contains(key(visiblePrefix, metricID(part))); });
    if (!hasOlderSettings) {
        return {
            MenuBarItemConfig::combined(true),
            MenuBarItemConfig{.id = MenuBarItemConfig::newItemID(),
                              .name = "",
                              .metrics = {MetricPart::networkBoth},
                              .display = MenuBarDisplay::text,
                              .layout = MenuBarLayout::inline_,
                              .visible = true},
        };
    }

    const std::string combinedKey(combinedVisibleKey);
    // Absent means visible, but a present value that `boolean` cannot return counts as hidden.
    bool combinedVisible = defaults.contains(combinedKey) ? defaults.boolean(combinedKey).value_or(false) : true;
    std::vector<MenuBarItemConfig> items = {MenuBarItemConfig::combined(combinedVisible)};
    for (MetricPart part : primaryMetricParts) {
        MetricID domain = metricID(part);
        // For single metrics absent and false are the same: no item is made, whereas the combined
        // one is kept with its visibility turned off.
        if (!defaults.boolean(key(visiblePrefix, domain)).value_or(false)) continue;
        bool icon = defaults.string(key(stylePrefix, domain)) == std::optional<std::string>("icon");
        items.push_back(MenuBarItemConfig{.id = MenuBarItemConfig::newItemID(),
                                          .name = "",
                                          .metrics = {part},
                                          .display = icon ? MenuBarDisplay::iconText : MenuBarDisplay::text,
                                          .layout = MenuBarLayout::inline_,
                                          .visible = true});
    }
    return items;
}

std::vector<MenuBarItemConfig> MenuBarItemStore::launchItems(const std::vector<MetricID>& launchMetrics) {
    std::vector<MenuBarItemConfig> items;
    std::set<MetricID> seen;
    for (MetricID domain : launchMetrics) {
        // A repeated domain is dropped and its first position kept, since it would give a second
        // item with the same fixed identifier.
        if (!seen.insert(domain).second) continue;
        if (domain == MetricID::combined) {
            items.push_back(MenuBarItemConfig{.id = "mbi-benchmark-combined",
                                              .name = "",
                                              .metrics = {MetricPart::cpuTotal, MetricPart::memoryUsed},
                                              .display = MenuBarDisplay::iconText,
                                              .layout = MenuBarLayout::stacked,
                                              .visible = true});
        } else if (std::optional<MetricPart> part = primaryPart(domain)) {
            // A domain with no primary part gets no item, so the result can be shorter than the
            // request.
            items.push_back(MenuBarItemConfig{.id = "mbi-benchmark-" + std::string(toRaw(domain)),
                                              .name = "",
                                              .metrics = {*part},
                                              .display = MenuBarDisplay::text,
                                              .layout = MenuBarLayout::inline_,
                                              .visible = true});
        }
    }
    return items;
}

}  // namespace vexa
