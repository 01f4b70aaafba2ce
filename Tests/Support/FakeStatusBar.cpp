/*
 * Carries out the parts of the fake status bar that link its objects. An item enters its bar's
 * list when constructed and leaves it when destroyed, so lookups by autosave name see live items.
 * Observers sit in single slots that the returned Observation empties, and menu choices run the
 * action stored by the last pop-up.
 */
#include "Tests/Support/FakeStatusBar.h"

#include <algorithm>

namespace vexa::testing {

Observation FakeStatusButton::observeAppearance(std::function<void()> changed) {
    appearanceObserver = std::move(changed);
    // Ending the observation writes to this button, so the button must still exist then.
    return Observation([this] { appearanceObserver = nullptr; });
}

// The first entry with the title wins, and true means it was found, even if it has no action to
// run.
bool FakeStatusButton::choose(const std::string& entryTitle) {
    for (const auto& e : menu) {
        if (!e.isSeparator && e.title == entryTitle) {
            // Copy first: the action may pop a new menu and replace `menu`.
            auto action = e.action;
            if (action) action();
            return true;
        }
    }
    return false;
}

std::vector<std::string> FakeStatusButton::menuTitles() const {
    std::vector<std::string> titles;
    for (const auto& e : menu) titles.push_back(e.isSeparator ? "---" : e.title);
    return titles;
}

FakeStatusItem::FakeStatusItem(FakeStatusBar* bar, double length, bool withButton)
    : bar_(bar), button_(withButton ? std::make_unique<FakeStatusButton>() : nullptr), length_(length) {
    bar_->items_.push_back(this);
}

FakeStatusItem::~FakeStatusItem() {
    auto& items = bar_->items_;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

std::unique_ptr<StatusItem> FakeStatusBar::createItem(double length) {
    ++created;
    return std::make_unique<FakeStatusItem>(this, length, giveButtons);
}

Observation FakeStatusBar::observeAccessibilityDisplayOptions(std::function<void()> changed) {
    accessibilityObserver = std::move(changed);
    return Observation([this] { accessibilityObserver = nullptr; });
}

// Gives null when no live item has the name; the bar does not own what it returns.
FakeStatusItem* FakeStatusBar::item(const std::string& autosaveName) const {
    for (auto* i : items_) {
        if (i->autosaveName() == autosaveName) return i;
    }
    return nullptr;
}

}  // namespace vexa::testing
