/*
 * Holds the state of the settings window and turns its actions into calls on the item store, the
 * rule store and three operations supplied at construction. Setters assign first and notify
 * afterwards, so observers read the new value. The preview needs both an active window and a
 * preview page; when either changes that need, `onDemandChange` fires, `previewMetricIDs` gives
 * the new demand and frames come in through `update`. Editing works on a copy: `beginAdd` or
 * `beginEdit` fills the draft, `editDraft` changes it and `saveDraft` hands it to the save
 * operation. Presets use that same operation for their hidden target items before they store rules
 * pointing at them.
 */
#include "Vexa/Settings/MenuBarSettingsSession.h"

#include <algorithm>
#include <utility>

#include "Vexa/MetricsEngine/SamplingPolicy.h"
#include "Vexa/StatusItems/StatusItemLayout.h"

namespace vexa {

namespace {

MenuBarSettingsSession::Bindings bindingsTo(const std::shared_ptr<StatusItemController>& controller) {
    return {
        .save = [controller](const MenuBarItemConfig& item) { return controller->save(item); },
        .setVisible = [controller](const std::string& id,
                                   bool visible) { controller->setVisible(id, visible, VisibilityOwner::user); },
        .canUsePresetTarget = [controller](const std::string& id) { return controller->canSmartReveal(id); },
    };
}

}  // namespace

// Two of the delegated arguments read `controller` and their evaluation order is not fixed, so it
// is not moved into either; a move could leave the other with a null pointer.
MenuBarSettingsSession::MenuBarSettingsSession(std::shared_ptr<StatusItemController> controller,
                                               std::shared_ptr<SmartRevealStore> smartReveal,
                                               std::shared_ptr<GeneralPreferences> general,
                                               std::shared_ptr<VexaUpdateService> updates, const Workspace& workspace)
    : MenuBarSettingsSession(controller->store(), bindingsTo(controller), std::move(smartReveal), std::move(general),
                             std::move(updates), workspace) {}

MenuBarSettingsSession::MenuBarSettingsSession(std::shared_ptr<MenuBarItemStore> store, Bindings bindings,
                                               std::shared_ptr<SmartRevealStore> smartReveal,
                                               std::shared_ptr<GeneralPreferences> general,
                                               std::shared_ptr<VexaUpdateService> updates, const Workspace& workspace)
    : store_(std::move(store)),
      smartReveal_(std::move(smartReveal)),
      general_(std::move(general)),
      updates_(std::move(updates)),
      workspace_(workspace),
      bindings_(std::move(bindings)) {
    // Reads the member because the parameter `store` has been moved from by now. The plain
    // assignment is enough, as nobody can be observing yet.
    if (!store_->items().empty()) selectedID_ = store_->items().front().id;
}

bool MenuBarSettingsSession::save(const MenuBarItemConfig& item) const { return bindings_.save(item); }

void MenuBarSettingsSession::setVisible(const std::string& id, bool visible) const {
    bindings_.setVisible(id, visible);
}

bool MenuBarSettingsSession::canUsePresetTarget(const std::string& id) const {
    return bindings_.canUsePresetTarget(id);
}

// MARK: - Observed state

void MenuBarSettingsSession::setPage(Page page) {
    if (page == page_) return;
    const Page previous = std::exchange(page_, page);
    observers_.notify();
    // Only a crossing matters: menuBar to smartReveal keeps the frame and the demand, menuBar to
    // general goes on. With an inactive preview the demand is empty on either page, so there is
    // nothing to announce.
    if (isPreviewPage(previous) == isPreviewPage(page) || !isPreviewActive_) return;
    // Cleared in both directions, so a reopened preview page does not start with an old reading
    // and its first frame is accepted at any pace.
    setPreviewFrame(MetricsFrame());
    if (onDemandChange) onDemandChange();
}

void MenuBarSettingsSession::setSelectedID(std::optional<std::string> id) {
    if (id == selectedID_) return;
    selectedID_ = std::move(id);
    observers_.notify();
}

void MenuBarSettingsSession::setDraft(std::optional<MenuBarItemConfig> draft) {
    if (draft == draft_) return;
    draft_ = std::move(draft);
    observers_.notify();
}

void MenuBarSettingsSession::editDraft(const std::function<void(MenuBarItemConfig&)>& edit) {
    if (!draft_) return;
    // The callback works on the live draft, so it must not replace or close the draft itself; that
    // would destroy the object it holds a reference to.
    edit(*draft_);
    observers_.notify();
}

void MenuBarSettingsSession::setSmartShown(std::set<std::string> ids) {
    if (ids == smartShown_) return;
    smartShown_ = std::move(ids);
    observers_.notify();
}

void MenuBarSettingsSession::setPreviewFrame(MetricsFrame frame) {
    previewFrame_ = std::move(frame);
    // Lowered on every assignment; `update` raises it again after the call. The empty frames set
    // on a stop or a page crossing therefore leave it down.
    previewHasFrame_ = false;
    observers_.notify();
}

// MARK: - Preview

void MenuBarSettingsSession::update(const MetricsFrame& frame, bool itemsPace) {
    // After a start, an off-pace frame is kept because none is shown yet, a second off-pace frame
    // is dropped, and the next frame on the items' pace replaces the first.
    if (!previewRuns() || (!itemsPace && previewHasFrame_)) return;
    setPreviewFrame(frame);
    previewHasFrame_ = true;
}

MetricIDSet MenuBarSettingsSession::previewMetricIDs() const {
    return previewRuns() ? SamplingPolicy::supported() : MetricIDSet{};
}

void MenuBarSettingsSession::setPreviewActive(bool active) {
    // Several window events can ask for the same state, for example deminiaturized followed by
    // becameKey; the repeat ends here without a second notification or demand change.
    if (active == isPreviewActive_) return;
    isPreviewActive_ = active;
    observers_.notify();
    if (active) {
        // Looked up only on activation, so an installation or removal made while the window stays
        // active shows the next time it becomes active.
        const bool available = workspace_.applicationLocation(ferrowIdentifier).has_value();
        if (available != ferrowAvailable_) {
            ferrowAvailable_ = available;
            observers_.notify();
        }
    } else {
        setPreviewFrame(MetricsFrame());
    }
    if (onDemandChange) onDemandChange();
}

void MenuBarSettingsSession::attachWindow(const std::shared_ptr<SettingsWindow>& window) {
    if (!window || window_.lock() == window) return;
    // The old window is let go first; otherwise its later resignedKey or willClose would stop the
    // preview of the new one.
    detachWindow();
    window_ = window;
    using Event = SettingsWindow::Event;
    const std::pair<Event, bool> reactions[] = {
        {Event::becameKey, true},     {Event::resignedKey, false}, {Event::deminiaturized, true},
        {Event::miniaturized, false}, {Event::willClose, false},
    };
    for (const auto& [event, active] : reactions) {
        windowObservers_.push_back(
            window->observe(event, lifetime_.guard([this, active = active] { setPreviewActive(active); })));
    }
    // The events report later changes only, so a window already on screen has to start the preview
    // here. Being visible is enough, key or not.
    if (window->isVisible()) setPreviewActive(true);
}

void MenuBarSettingsSession::detachWindow() {
    // The subscriptions go before the preview is stopped, so no window event can start it again.
    windowObservers_.clear();
    window_.reset();
    setPreviewActive(false);
}

// MARK: - Items

std::optional<MenuBarItemConfig> MenuBarSettingsSession::storedItem(const std::string& id) const {
    const auto& items = store_->items();
    auto found = std::find_if(items.begin(), items.end(), [&](const MenuBarItemConfig& i) { return i.id == id; });
    if (found == items.end()) return std::nullopt;
    return *found;
}

// Falls back without correcting `selectedID_`, so after the chosen item has vanished from the
// store the returned item's id can differ from `selectedID()`.
std::optional<MenuBarItemConfig> MenuBarSettingsSession::selected() const {
    if (selectedID_) {
        if (auto item = storedItem(*selectedID_)) return item;
    }
    if (store_->items().empty()) return std::nullopt;
    return store_->items().front();
}

bool MenuBarSettingsSession::isEditingExistingItem() const { return draft_ && storedItem(draft_->id).has_value(); }

// Lays the draft over a copy of the stored items, keeps those that are shown and storable, then
// fills the strip in store order. The focused item, which is the draft or else the selection, has
// its width reserved up front so that earlier items cannot push it out.
std::vector<MenuBarItemConfig> MenuBarSettingsSession::previewItems() const {
    std::vector<MenuBarItemConfig> working = store_->items();
    if (draft_) {
        auto same = std::find_if(working.begin(), working.end(), [&](const auto& i) { return i.id == draft_->id; });
        if (same != working.end()) {
            *same = *draft_;
        } else {
            // A new item is not in the store yet, so its preview goes to the end of the strip.
            working.push_back(*draft_);
        }
    }

    std::vector<MenuBarItemConfig> candidates;
    for (const auto& item : working) {
        // The edited item shows what its Show switch says, whatever Smart Reveal does with it now.
        const bool shown =
            (draft_ && item.id == draft_->id) ? item.visible : (item.visible || smartShown_.contains(item.id));
        // Only what a status item could show at all: the item rule the controller's save applies.
        if (shown && MenuBarItemStore::isStorable(item)) candidates.push_back(item);
    }

    std::optional<std::string> focus;
    if (draft_) {
        focus = draft_->id;
    } else if (auto current = selected()) {
        focus = current->id;
    }

    double budget = previewBudget;
    if (focus) {
        auto focused =
            std::find_if(candidates.begin(), candidates.end(), [&](const auto& i) { return i.id == *focus; });
        // A focused item that is hidden is no candidate and reserves nothing. One 500 points wide
        // leaves 490 - 506 = -16, so it is shown alone.
        if (focused != candidates.end()) budget -= StatusItemLayout::width(*focused) + previewSpacing;
    }

    std::vector<MenuBarItemConfig> taken;
    for (const auto& item : candidates) {
        if (focus && item.id == *focus) {
            taken.push_back(item);
            continue;
        }
        // With a focused item of 200 points, 490 - 206 = 284 are left. An item of 150 costs 156
        // and leaves 128, one of 130 costs 136 and is skipped, and one of 100 costs 106 and still
        // fits.
        const double cost = StatusItemLayout::width(item) + previewSpacing;
        // A wide item that does not fit is skipped; a narrower one further on may still fit.
        if (budget < cost) continue;
        budget -= cost;
        taken.push_back(item);
    }
    return taken;
}

void MenuBarSettingsSession::selectFirst() {
    setSelectedID(store_->items().empty() ? std::nullopt : std::optional<std::string>(store_->items().front().id));
}

void MenuBarSettingsSession::beginAdd() {
    setPage(Page::menuBar);
    // With no original visibility, `saveDraft` takes the draft's own Show value. It is reset
    // before `setDraft` so that observers of the new draft do not read the value of an earlier
    // edit.
    draftOriginalVisibility_ = std::nullopt;
    setDraft(MenuBarItemConfig{.id = MenuBarItemConfig::newItemID(),
                               .name = "",
                               .metrics = {},
                               .display = MenuBarDisplay::text,
                               .layout = MenuBarLayout::inline_,
                               .visible = true});
}

void MenuBarSettingsSession::beginEdit(const std::string& id) {
    setPage(Page::menuBar);
    // Returning here also keeps `draftOriginalVisibility_` from the start of the edit, which
    // `saveDraft` compares against. The page has been switched by now, even if the identifier
    // turns out to be unknown.
    if (draft_ && draft_->id == id) return;
    auto item = storedItem(id);
    if (!item) return;
    setSelectedID(id);
    draftOriginalVisibility_ = item->visible;
    setDraft(std::move(*item));
}

void MenuBarSettingsSession::saveDraft() {
    if (!draft_) return;
    MenuBarItemConfig item = *draft_;
    // If the item was visible when the edit began and was hidden elsewhere since, an untouched
    // draft still says true, equals the original and is saved as hidden. A draft switched to false
    // differs and wins. Switching Show and then back counts as untouched.
    if (draftOriginalVisibility_ && item.visible == *draftOriginalVisibility_) {
        // Show was left alone here: keep what a show or hide elsewhere made of the item meanwhile.
        if (auto stored = storedItem(item.id)) item.visible = stored->visible;
    }
    if (!save(item)) return;
    // Selected before the draft closes, so observers told of the closed editor already find the
    // saved item selected, a newly added one included.
    setSelectedID(item.id);
    setDraft(std::nullopt);
}

void MenuBarSettingsSession::removeSelected() {
    // A copy, so its id stays valid after the store has dropped the item. With an outdated
    // selection this is the first stored item, and that one is removed.
    auto item = selected();
    if (!item) return;
    if (draft_ && draft_->id == item->id) setDraft(std::nullopt);
    store_->remove(item->id);
    selectFirst();
}

// MARK: - Presets

std::vector<SmartRevealRule> MenuBarSettingsSession::addPreset(SmartRevealPreset preset) {
    // Rules made by this call are stored only at its end, so reuse looks at what was stored before.
    const std::vector<SmartRevealRule> existing = smartReveal_->rules();
    std::vector<SmartRevealRule> result;
    std::vector<SmartRevealRule> created;

    const auto presetEntries = entries(preset);
    for (std::size_t index = 0; index < presetEntries.size(); ++index) {
        const auto& entry = presetEntries[index];
        // The preset and the entry's position together identify a rule across calls. Reordering a
        // preset's entries would tie rules stored earlier to different entries.
        const SmartRevealPresetSlot slot{.preset = preset, .index = static_cast<std::int64_t>(index)};

        auto reused = std::find_if(existing.begin(), existing.end(),
                                   [&](const SmartRevealRule& rule) { return rule.presetSlot == slot; });
        if (reused != existing.end()) {
            // Returned untouched, so a rule that has been disabled stays disabled here;
            // `selectPreset` is what enables it again.
            result.push_back(*reused);
            continue;
        }

        // Read anew for each entry: an item made for an earlier entry may serve this one.
        std::optional<MenuBarItemConfig> target;
        for (const auto& item : store_->items()) {
            // The item must be hidden and show exactly this one part, because a visible item would
            // gain nothing from being revealed and one with more parts would show more than the
            // entry asks for.
            if (!item.visible && item.metrics == std::vector<MetricPart>{entry.part} && canUsePresetTarget(item.id)) {
                target = item;
                break;
            }
        }
        if (!target) {
            target = MenuBarItemConfig{.id = MenuBarItemConfig::newItemID(),
                                       .name = "",
                                       .metrics = {entry.part},
                                       .display = MenuBarDisplay::text,
                                       .layout = MenuBarLayout::inline_,
                                       .visible = false};
        }
        // Runs for a found item as well as a new one. A refusal leaves the entry without a rule,
        // which shortens the result; items saved for earlier entries remain.
        if (!save(*target)) continue;

        SmartRevealRule rule{.id = UUID::random(),
                             .targetID = target->id,
                             .trigger = entry.trigger,
                             .threshold = entry.threshold,
                             .hold = entry.hold,
                             .recovery = entry.recovery,
                             .enabled = true,
                             .notify = false,
                             .presetSlot = slot};
        created.push_back(rule);
        result.push_back(std::move(rule));
    }

    if (!created.empty()) smartReveal_->save(created);
    return result;
}

bool MenuBarSettingsSession::selectPreset(SmartRevealPreset preset) {
    // With three entries and one refused save, 2 != 3 ends the call before any switching. The two
    // rules `addPreset` returned are stored by then.
    if (addPreset(preset).size() != entries(preset).size()) return false;
    std::vector<SmartRevealRule> updated;
    // Read after `addPreset` has stored its rules, so the new ones take part too.
    for (const auto& rule : smartReveal_->rules()) {
        if (!rule.presetSlot) continue;
        SmartRevealRule copy = rule;
        // Works both ways: rules of other presets are turned off, and rules of this preset that
        // had been turned off come back on.
        copy.enabled = rule.presetSlot->preset == preset;
        updated.push_back(std::move(copy));
    }
    smartReveal_->save(updated);
    return true;
}

}  // namespace vexa
