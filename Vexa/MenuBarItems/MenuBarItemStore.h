#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/Platform/Defaults.h"
#include "Vexa/Platform/ObserverList.h"

namespace vexa {

/// The ordered list of configured menu-bar items, kept in the user's defaults as one JSON
/// document. Main thread only.
///
/// Every change made through `save`, `remove` and `move` runs in this order: `items` changes
/// (observers are told), the document is written, `onChange` is called. A store built from launch
/// metrics is transient: it never reads nor writes the defaults.
class MenuBarItemStore {
public:
    /// The defaults key of the items document.
    static constexpr std::string_view documentKey = "vexa.menuBarItems";

    /// Loads the stored document, or migrates the older per-metric settings when it is missing or
    /// unusable. With launch metrics the items are made from them instead. Calls no callback.
    explicit MenuBarItemStore(Defaults& defaults, std::optional<std::vector<MetricID>> launchMetrics = std::nullopt);

    MenuBarItemStore(const MenuBarItemStore&) = delete;
    MenuBarItemStore& operator=(const MenuBarItemStore&) = delete;

    const std::vector<MenuBarItemConfig>& items() const { return items_; }
    /// Replaces the list in memory only (no write, no `onChange`); observers are told when it differs.
    void setItems(std::vector<MenuBarItemConfig> items);

    Defaults& defaults() const { return defaults_; }
    bool transient() const { return transient_; }

    /// Adds the item, or replaces the stored item with its identifier in place. False, changing
    /// nothing, for an invalid identifier, fewer than one or more than three parts, or two parts of
    /// one domain. The name is repaired (see `repairedItemName`) and trimmed, and a one-part item is laid out inline;
    /// an item equal to the stored one changes nothing and still succeeds.
    bool save(const MenuBarItemConfig& item);
    /// Removes the first item with the identifier; an unknown identifier changes nothing.
    void remove(const std::string& id);
    /// Moves the item into the place of the item `onto` (the moved item ends at that index).
    void move(const std::string& id, const std::string& onto);
    /// Moves the item by a signed offset; an offset that leaves the list does nothing, and 0 still
    /// writes and announces the unchanged order.
    void move(const std::string& id, int offset);

    /// Called after every change made through the operations above, once it has been written.
    std::function<void()> onChange;

    /// Observers are told after `items` changed value, until the returned token ends.
    [[nodiscard]] Observation observeItems(ObserverList::Observer observer) {
        return observers_.observe(std::move(observer));
    }

    /// Whether the store accepts the item (the same rules the loader applies to each stored item).
    /// The one validity rule of an item: the controller's save, the settings' editor and preview ask it too.
    static bool isStorable(const MenuBarItemConfig& item);

private:
    void persist();
    void reorder(std::size_t from, std::size_t to);
    void announce();
    static std::vector<MenuBarItemConfig> migrate(const Defaults& defaults);
    static std::vector<MenuBarItemConfig> launchItems(const std::vector<MetricID>& launchMetrics);

    std::vector<MenuBarItemConfig> items_;
    Defaults& defaults_;
    bool transient_;
    ObserverList observers_;
};

/// The items document: {"version":1,"items":[…]}, members in that order, compact, with "/" written
/// as "\/". None when an item cannot be encoded (a text that is not UTF-8).
std::optional<std::string> encodeMenuBarItemsDocument(const std::vector<MenuBarItemConfig>& items);
/// The items of a stored document; none when it is not JSON, misses a member, has another version,
/// holds an item that fails to decode or is not storable, or repeats an identifier.
std::optional<std::vector<MenuBarItemConfig>> decodeMenuBarItemsDocument(std::string_view document);
/// The same, and when none, why in a few words ("it is not JSON", …), never with the document's
/// text in them.
std::optional<std::vector<MenuBarItemConfig>> decodeMenuBarItemsDocument(std::string_view document, std::string& why);

/// The name with every byte that does not belong to well-formed UTF-8 replaced by U+FFFD.
std::string repairedItemName(std::string_view name);
/// The name with white space and line breaks (Unicode's, not only ASCII's) trimmed at both ends.
std::string trimmedItemName(std::string_view name);

}  // namespace vexa
