/*
 * Keeps one status item in the bar for each configuration in the store, and draws it from the
 * latest metrics frame. Store changes run through synchronize(), which removes, resizes and
 * creates items; readings come in through update(), and both end in render(), where a cache spares
 * needless drawing. Whether an item shows depends on a process-long override, its saved setting, a
 * smart reveal and the panel's temporary anchor. Handlers set by the owner are copied before they
 * are called, and they may call back into the controller, so items are looked up by id again
 * instead of being held across such calls.
 */
#include "Vexa/StatusItems/StatusItemController.h"

#include <set>
#include <utility>

#include "Vexa/Platform/L10n.h"
#include "Vexa/StatusItems/StatusItemDocuments.h"
#include "Vexa/StatusItems/StatusItemLayout.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

namespace vexa {

namespace {

// The least difference in the clock's uptime between two redraws started by update().
constexpr double refreshInterval = 3.0;

}  // namespace

std::string StatusItemController::autosaveName(const std::string& id) { return "vexa.mbi." + id; }

std::string StatusItemController::accessibilityIdentifier(const std::string& id) {
    return "vaz.uvarudorerur.vexa.mbi." + id;
}

StatusItemController::StatusItemController(std::shared_ptr<MenuBarItemStore> store, StatusBar& statusBar,
                                           const Clock& clock, Locale locale, ImageMaker makeImage)
    : store_(std::move(store)),
      statusBar_(statusBar),
      clock_(clock),
      locale_(std::move(locale)),
      makeImage_(std::move(makeImage)),
      frame_(clock.now()) {
    // The items are built before the store's handler is set. Until update() brings a frame, they
    // are drawn from the one made with the current time.
    synchronize();
    store_->onChange = lifetime_.guard([this] { synchronize(); });
    accessibilityObservation_ =
        statusBar_.observeAccessibilityDisplayOptions(lifetime_.guard([this] { refreshAppearance(); }));
}

StatusItemController::~StatusItemController() {
    // After stop() the handler is already cleared, and one that somebody else has set since must
    // be left alone.
    if (!stopped_) store_->onChange = nullptr;
}

// MARK: - Synchronization with the store

void StatusItemController::synchronize() {
    if (stopped_) return;
    // A callback raised below may change the store again; that change is applied once this pass is
    // done rather than inside it, so no pass works on a map another pass has replaced.
    if (synchronizing_) {
        resynchronize_ = true;
        return;
    }
    synchronizing_ = true;
    do {
        // Cleared before the pass, so that a change made during it asks for another round.
        resynchronize_ = false;
        synchronizeOnce();
    } while (resynchronize_ && !stopped_);
    synchronizing_ = false;
}

// One pass: drop the items whose configurations are gone, swap in the new configurations, then
// create or adjust what differs. The order matters, as visibility and drawing read `configs_`,
// which must be the new map by then.
void StatusItemController::synchronizeOnce() {
    const std::vector<MenuBarItemConfig> items = store_->items();
    std::map<std::string, MenuBarItemConfig> next;
    std::vector<std::string> order;
    for (const auto& item : items) {
        // With a repeated id the first configuration is kept.
        next.emplace(item.id, item);
        order.push_back(item.id);
    }

    // The ids are collected first, because extracting entries while walking the map would
    // invalidate the iterator.
    std::vector<std::string> vanished;
    for (const auto& [id, entry] : entries_) {
        if (!next.count(id)) vanished.push_back(id);
    }
    for (const auto& id : vanished) {
        // The entry leaves the map before its item is torn down, so a callback raised meanwhile no
        // longer finds it. The observation is cancelled before the item whose button it watches is
        // released.
        auto node = entries_.extract(id);
        if (node.empty()) continue;
        node.mapped().observation.cancel();
        node.mapped().item.reset();
        cache_.invalidate(id);
        if (temporaryAnchor_ == id) temporaryAnchor_.reset();
        smartReveals_.erase(id);
        // At this point `configs_` still holds the removed item's configuration. The handler may
        // call stop(), which empties `entries_`, hence the check that follows.
        if (auto callback = onRemove) callback(id);
        if (stopped_) return;
    }

    const auto previous = std::exchange(configs_, std::move(next));
    order_ = std::move(order);

    for (const auto& item : items) {
        const auto before = previous.find(item.id);
        if (before != previous.end() && before->second == item) continue;
        if (Entry* entry = findEntry(item.id)) {
            // The old width is worked out from the previous configuration, so a change that leaves
            // the width alone does not touch the item's length. Without a previous configuration,
            // the item's present length is compared instead.
            const double oldWidth =
                before != previous.end() ? StatusItemLayout::width(before->second) : entry->item->length();
            const double newWidth = StatusItemLayout::width(item);
            if (oldWidth != newWidth) entry->item->setLength(newWidth);
        } else {
            create(item);
        }
        // Looked up again to cover an entry that create() has just added; an item may also have no
        // button to label.
        if (Entry* entry = findEntry(item.id); entry && entry->item->button()) {
            entry->item->button()->setAccessibilityLabel(item.displayName());
        }
        synchronizeVisibility(item.id);
    }

    // Reported once a pass, even if the items turned out equal.
    changed();
}

void StatusItemController::create(const MenuBarItemConfig& config) {
    Entry entry;
    entry.item = statusBar_.createItem(StatusItemLayout::width(config));
    entry.item->setAutosaveName(autosaveName(config.id));
    entry.item->setVisible(config.visible);
    StatusButton* button = entry.item->button();
    // An item without a button is still listed, so that it can be shown, hidden and removed; it
    // gets no click handler and is not drawn.
    if (!button) {
        entries_.emplace(config.id, std::move(entry));
        return;
    }

    // The handlers below outlive this call, so they capture a copy of the id and not the reference
    // to the configuration.
    const std::string id = config.id;
    button->setTitle("");
    button->setAccessibilityIdentifier(accessibilityIdentifier(id));
    button->setClickHandler(lifetime_.guard([this, id](StatusClick click) { clicked(id, click); }));
    // Remembered so that a later notice of the same appearance does not cause a redraw.
    entry.appearance = button->effectiveAppearance();
    // Stored before the observation starts, as its handler finds the entry by id.
    Entry& stored = entries_.emplace(id, std::move(entry)).first->second;
    stored.observation = button->observeAppearance(lifetime_.guard([this, id] {
        const Entry* current = findEntry(id);
        if (!current || !current->item->button()) return;
        appearanceChanged(id, current->item->button()->effectiveAppearance());
    }));
}

// MARK: - Visibility and drawing

bool StatusItemController::isEffectivelyVisible(const MenuBarItemConfig& config) const {
    // An override wins over both other sources: with it set to false, an item stays hidden though
    // its configuration is visible or a smart reveal is active. A reveal can add visibility but
    // not take it away.
    if (const Entry* entry = findEntry(config.id); entry && entry->ferrowVisibility) return *entry->ferrowVisibility;
    if (config.visible) return true;
    return smartReveals_.count(config.id) > 0;
}

void StatusItemController::synchronizeVisibility(const std::string& id) {
    const MenuBarItemConfig* config = findConfig(id);
    Entry* entry = findEntry(id);
    if (!config || !entry) return;
    // The panel's anchor stays shown here without counting as effectively visible.
    const bool shown = isEffectivelyVisible(*config) || temporaryAnchor_ == id;
    if (entry->item->isVisible() != shown) entry->item->setVisible(shown);
    if (shown) {
        render(id);
    } else {
        // A hidden item is drawn afresh when it shows again.
        cache_.invalidate(id);
    }
}

void StatusItemController::render(const std::string& id) {
    const MenuBarItemConfig* config = findConfig(id);
    Entry* entry = findEntry(id);
    if (!config || !entry || !entry->item->isVisible()) return;
    StatusButton* button = entry->item->button();
    if (!button) return;
    StatusRenderModel model = StatusItemRenderer::formatted(*config, frame_, locale_).model;
    // The model is formatted at each call, but the costlier image is made only if the cache asks
    // for it.
    if (!cache_.needsRender(id, model)) return;
    button->setImage(makeImage_ ? makeImage_(model) : nullptr);
    button->setAccessibilityValue(model.spokenValue);
    button->setToolTip(model.spokenValue);
}

bool StatusItemController::update(const MetricsFrame& frame) {
    // The frame is kept even when the redraw is put off, so an item drawn for another reason
    // meanwhile shows the newest reading. After a refresh at uptime 10, a call at 12 returns false
    // and one at 13 redraws.
    frame_ = frame;
    const double uptime = clock_.uptime();
    if (lastRefresh_ && uptime - *lastRefresh_ < refreshInterval) return false;
    lastRefresh_ = uptime;
    std::vector<std::string> ids;
    for (const auto& [id, entry] : entries_) ids.push_back(id);
    for (const auto& id : ids) render(id);
    return true;
}

void StatusItemController::appearanceChanged(const std::string& id, std::optional<StatusAppearance> appearance) {
    Entry* entry = findEntry(id);
    if (!entry || entry->appearance == appearance) return;
    entry->appearance = appearance;
    // The same readings must be drawn again for the new appearance, so the cached model is dropped
    // first.
    cache_.invalidate(id);
    render(id);
}

void StatusItemController::refreshAppearance() {
    cache_.models.clear();
    std::vector<std::string> ids;
    for (const auto& [id, entry] : entries_) ids.push_back(id);
    for (const auto& id : ids) render(id);
}

// MARK: - Clicks and the menu

void StatusItemController::clicked(const std::string& id, StatusClick click) {
    Entry* entry = findEntry(id);
    if (!entry || !entry->item->button()) return;
    const MenuBarItemConfig* config = findConfig(id);
    if (!config) return;
    StatusButton* button = entry->item->button();
    // A right click or a control click opens the menu; other clicks go to the panel handler, with
    // `true` to tell them from openPanel(), which passes `false`.
    if (click.button == StatusClick::Button::right || click.control) {
        button->popUpMenu(menu(id));
        return;
    }
    if (auto callback = onPanel) {
        // Copied because the handler may change the store, which replaces the map `config` points
        // into.
        const MenuBarItemConfig item = *config;
        callback(item, button, true);
    }
}

std::vector<StatusMenuEntry> StatusItemController::menu(const std::string& id) {
    auto entry = [](std::string title, std::string key, std::function<void()> action) {
        StatusMenuEntry e;
        e.title = std::move(title);
        e.keyEquivalent = std::move(key);
        e.action = std::move(action);
        return e;
    };
    std::vector<StatusMenuEntry> entries;
    // The actions carry the id, not a configuration, and are guarded because a menu can outlast
    // the controller.
    entries.push_back(entry(L10n::text("Edit This Item…"), "", lifetime_.guard([this, id] { editItem(id); })));
    entries.push_back(entry(L10n::text("Hide This Item"), "", lifetime_.guard([this, id] { hideItem(id); })));
    entries.push_back(StatusMenuEntry::separator());
    entries.push_back(entry(L10n::text("Settings…"), ",", lifetime_.guard([this] { showSettings(); })));
    entries.push_back(StatusMenuEntry::separator());
    entries.push_back(
        entry(L10n::text("Quit Meridune"), "q", lifetime_.guard([this] { statusBar_.terminateApplication(); })));
    return entries;
}

void StatusItemController::editItem(const std::string& id) {
    if (auto callback = onSettings) callback(id);
}

void StatusItemController::hideItem(const std::string& id) { setVisible(id, false, VisibilityOwner::user); }

void StatusItemController::showSettings() {
    if (auto callback = onSettings) callback(std::nullopt);
}

// MARK: - Show, hide, owner, save

bool StatusItemController::interruptSmartReveal(const std::string& id) {
    // The handler is told even if no reveal is active. The result says whether this call ended
    // one; it is false if the handler has already removed it.
    if (auto callback = onVisibilityOverride) callback(id);
    return smartReveals_.erase(id) > 0;
}

// Shows or hides an item on behalf of an owner. For `ferrow` the choice is held as an override in
// the entry; for other owners it clears the override and goes into the saved configuration.
// Returns false for an unknown id, or when the store does not save.
bool StatusItemController::setVisible(const std::string& id, bool visible, const VisibilityOwner& owner) {
    Entry* entry = findEntry(id);
    if (!findConfig(id) || !entry) return false;
    // Read before they are overwritten, since they decide below whether there is anything to
    // report.
    const VisibilityOwner previousOwner = entry->owner;
    const std::optional<bool> previousOverride = entry->ferrowVisibility;
    const bool bySibling = owner == VisibilityOwner::ferrow;
    entry->owner = owner;
    entry->ferrowVisibility = bySibling ? std::optional<bool>(visible) : std::nullopt;

    const bool interrupted = interruptSmartReveal(id);
    if (bySibling || previousOverride) synchronizeVisibility(id);

    if (bySibling) {
        // The sibling's choice lasts for this process only.
        if (interrupted || owner != previousOwner || !previousOverride || *previousOverride != visible) changed();
        return true;
    }

    // Looked up afresh, as the handlers called above may have replaced the configurations.
    const MenuBarItemConfig* config = findConfig(id);
    if (!config) return false;
    if (config->visible != visible) {
        MenuBarItemConfig updated = *config;
        updated.visible = visible;
        // The store's change synchronizes, which updates the display and reports the change.
        return store_->save(updated);
    }
    // The saved setting already matches, so no store change will update the display. Hiding an
    // item that is shown just by a smart reveal ends up here.
    if (interrupted) synchronizeVisibility(id);
    if (interrupted || owner != previousOwner || previousOverride) changed();
    return true;
}

bool StatusItemController::setVisibilityOwner(const std::string& id, const VisibilityOwner& owner) {
    Entry* entry = findEntry(id);
    if (!entry) return false;
    // Naming the present owner again leaves its override and a running reveal untouched.
    if (entry->owner == owner) return true;
    const bool hadOverride = entry->ferrowVisibility.has_value();
    entry->owner = owner;
    // An item taken over by the sibling has no override until the sibling shows or hides it.
    if (owner != VisibilityOwner::ferrow) entry->ferrowVisibility.reset();
    const bool interrupted = interruptSmartReveal(id);
    if (interrupted || hadOverride) synchronizeVisibility(id);
    changed();
    return true;
}

bool StatusItemController::save(const MenuBarItemConfig& config) {
    // Refused before ownership or reveals are touched, so a rejected configuration has no side
    // effects.
    if (!MenuBarItemStore::isStorable(config)) return false;

    // A save that flips the visibility counts as the user's own choice: it takes the item back
    // from another owner and ends its reveal. Other edits leave both as they are.
    if (const MenuBarItemConfig* known = findConfig(config.id); known && known->visible != config.visible) {
        if (Entry* entry = findEntry(config.id)) {
            entry->owner = VisibilityOwner::user;
            entry->ferrowVisibility.reset();
        }
        interruptSmartReveal(config.id);
    }
    return store_->save(config);
}

MetricIDSet StatusItemController::visibleMetricIDs() const {
    MetricIDSet ids;
    for (const auto& [id, config] : configs_) {
        // Follows effective visibility, so an item shown merely as the panel's temporary anchor
        // adds no metrics, while a revealed one does.
        if (!isEffectivelyVisible(config)) continue;
        for (MetricPart part : config.metrics) ids.insert(metricID(part));
    }
    return ids;
}

MetricIDSet StatusItemController::configuredMetricIDs() const {
    MetricIDSet ids;
    for (const auto& [id, config] : configs_) {
        for (MetricPart part : config.metrics) ids.insert(metricID(part));
    }
    return ids;
}

// MARK: - Smart Reveal

bool StatusItemController::canSmartReveal(const std::string& id) const {
    const MenuBarItemConfig* config = findConfig(id);
    const Entry* entry = findEntry(id);
    // An item that is already visible by its configuration has nothing to reveal, and one held by
    // another owner is left to that owner.
    return config && !config->visible && entry && entry->owner == VisibilityOwner::user;
}

// Replaces the whole set of reveals. Only ids that enter or leave it need their visibility worked
// out again: going from a, b to b, c affects c and a. If b merely has another rule, its visibility
// stays, but the change is still reported.
void StatusItemController::applySmartReveals(const SmartReveals& reveals) {
    if (reveals == smartReveals_) return;
    std::vector<std::string> affected;
    for (const auto& [id, rule] : reveals) {
        if (!smartReveals_.count(id)) affected.push_back(id);
    }
    for (const auto& [id, rule] : smartReveals_) {
        if (!reveals.count(id)) affected.push_back(id);
    }
    // Assigned before the loop, because synchronizeVisibility() reads it.
    smartReveals_ = reveals;
    for (const auto& id : affected) synchronizeVisibility(id);
    changed();
}

void StatusItemController::retainSmartReveals(const std::vector<SmartRevealRule>& rules) {
    if (smartReveals_.empty()) return;
    SmartReveals kept;
    for (const auto& [id, rule] : smartReveals_) {
        for (const auto& candidate : rules) {
            // The whole rule is compared, so editing a rule ends the reveals it started, just as
            // deleting it does.
            if (candidate == rule) {
                kept.emplace(id, rule);
                break;
            }
        }
    }
    applySmartReveals(kept);
}

std::optional<SmartRevealRule> StatusItemController::smartRevealRule(const std::string& id) const {
    auto found = smartReveals_.find(id);
    if (found == smartReveals_.end()) return std::nullopt;
    return found->second;
}

std::set<std::string> StatusItemController::revealedItemIDs() const {
    std::set<std::string> ids;
    for (const auto& [id, rule] : smartReveals_) ids.insert(id);
    return ids;
}

// MARK: - Panel anchor

bool StatusItemController::openPanel(const std::string& id) {
    const MenuBarItemConfig* config = findConfig(id);
    if (!config || !onPanel) return false;

    // The panel hangs from the requested item if that is visible, else from the first visible one
    // in the store's order. With none visible, the requested item itself is shown for the time
    // being.
    std::string anchor = id;
    if (!isEffectivelyVisible(*config)) {
        for (const auto& other : order_) {
            const MenuBarItemConfig* candidate = findConfig(other);
            if (candidate && isEffectivelyVisible(*candidate)) {
                anchor = other;
                break;
            }
        }
    }
    Entry* entry = findEntry(anchor);
    if (!entry || !entry->item->button()) return false;

    // Only one item is ever shown for the panel's sake: one that anchored an earlier panel does
    // not anchor this one, so it is hidden again now rather than left in the bar.
    if (temporaryAnchor_ && *temporaryAnchor_ != anchor) releasePanelAnchor();

    if (!entry->item->isVisible()) {
        temporaryAnchor_ = anchor;
        entry->item->setVisible(true);
        // Comes after setVisible(), as render() skips hidden items.
        render(anchor);
    }

    // The handler gets the requested item's configuration even when the button belongs to another
    // item. It is a copy, as the handler may change the store.
    const MenuBarItemConfig requested = *config;
    StatusButton* button = entry->item->button();
    auto callback = onPanel;
    if (callback(requested, button, false)) return true;
    // The panel was declined, so an item shown for its sake is hidden again.
    releasePanelAnchor();
    return false;
}

void StatusItemController::releasePanelAnchor() {
    if (!temporaryAnchor_) return;
    // Cleared before synchronizing, or the item would still count as the anchor and stay shown.
    const std::string id = std::exchange(temporaryAnchor_, std::nullopt).value();
    if (findConfig(id)) synchronizeVisibility(id);
}

// MARK: - Published documents

ostrellink::VexaItemsDocument StatusItemController::registry() const {
    return StatusItemDocuments::registry(store_->items(), clock_.now(), [this](const MenuBarItemConfig& config) {
        StatusItemDocuments::Visibility shown;
        // The panel's temporary anchor is shown, but not visible in its own right.
        shown.visible = isEffectivelyVisible(config);
        // An active reveal is published as the owner in place of the one stored in the entry.
        if (smartReveals_.count(config.id)) {
            shown.owner = VisibilityOwner::vexaSmart;
        } else if (const Entry* entry = findEntry(config.id)) {
            shown.owner = entry->owner;
        }
        return shown;
    });
}

ostrellink::VexaLiveDocument StatusItemController::liveDocument(const MetricsFrame& frame) const {
    return StatusItemDocuments::liveDocument(store_->items(), frame, locale_);
}

// MARK: - Stopping

void StatusItemController::stop() {
    // The sources of callbacks are cut off first, and `stopped_` is set before the items go, so a
    // synchronization still under way ends without using them.
    accessibilityObservation_.cancel();
    store_->onChange = nullptr;
    stopped_ = true;
    // Moved out first: tearing a status item down must not find itself still listed.
    auto dropped = std::exchange(entries_, {});
    dropped.clear();
}

// MARK: - Lookups

void StatusItemController::changed() {
    // Calling a copy lets the handler replace `onChange` while it runs.
    if (auto callback = onChange) callback();
}

// The pointer holds until the entry is removed; adding other entries does not move it.
StatusItemController::Entry* StatusItemController::findEntry(const std::string& id) {
    auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : &found->second;
}

const StatusItemController::Entry* StatusItemController::findEntry(const std::string& id) const {
    auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : &found->second;
}

// The pointer goes into `configs_`, which a store change replaces, so it must not be kept across a
// save or a handler call.
const MenuBarItemConfig* StatusItemController::findConfig(const std::string& id) const {
    auto found = configs_.find(id);
    return found == configs_.end() ? nullptr : &found->second;
}

}  // namespace vexa
