/*
 * Stands in for the platform's status bar so that tests can drive a controller without a display.
 * Setters on the button and item store their last value, and some also count calls; the test reads
 * those fields directly and raises clicks, appearance changes and display option changes by hand.
 * The bar hands ownership of each item to its caller and keeps a plain pointer to it, which the
 * item's destructor removes.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/Platform/StatusBar.h"

namespace vexa::testing {

class FakeStatusBar;

/// Records everything the controller does to a button and lets a test click it.
class FakeStatusButton final : public StatusButton {
public:
    void setTitle(const std::string& t) override { title = t; }
    void setImage(std::shared_ptr<const StatusImage> i) override {
        image = std::move(i);
        // Counts calls, not changes: setting the same image twice adds two, which lets a test
        // detect needless redraws.
        ++imageSets;
    }
    void setAccessibilityIdentifier(const std::string& s) override { accessibilityIdentifier = s; }
    void setAccessibilityLabel(const std::string& s) override { accessibilityLabel = s; }
    void setAccessibilityValue(const std::string& s) override { accessibilityValue = s; }
    void setToolTip(const std::string& s) override { toolTip = s; }
    void setClickHandler(std::function<void(StatusClick)> h) override { clickHandler = std::move(h); }
    std::optional<StatusAppearance> effectiveAppearance() const override { return appearance; }
    Observation observeAppearance(std::function<void()> changed) override;
    std::optional<ScreenRect> frameOnScreen() const override { return frame; }
    void popUpMenu(std::vector<StatusMenuEntry> entries) override {
        // Replaces the earlier menu as a whole; it stays in place after a choice, so a test can
        // choose from it again.
        menu = std::move(entries);
        ++menuPopUps;
    }

    // Test controls.
    void click(StatusClick::Button b = StatusClick::Button::left, bool control = false) {
        // A copy, as a real button would: the handler may replace this one.
        if (auto handler = clickHandler) handler(StatusClick{b, control});
    }
    // Stores the value before notifying, so an observer that asks for effectiveAppearance() gets
    // the new one. The observer is told even when the value is unchanged.
    void changeAppearance(std::optional<StatusAppearance> a) {
        appearance = a;
        if (appearanceObserver) appearanceObserver();
    }
    /// Chooses the menu entry with this title; false when there is none.
    bool choose(const std::string& entryTitle);
    // Titles in menu order, with "---" for a separator, so a whole menu can be compared with one
    // list.
    std::vector<std::string> menuTitles() const;

    // Differs from an empty title, so a test can tell a button whose title was cleared from one
    // whose title was not set.
    std::string title = "unset";
    std::shared_ptr<const StatusImage> image;
    int imageSets = 0;
    std::string accessibilityIdentifier;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string toolTip;
    std::function<void(StatusClick)> clickHandler;
    std::optional<StatusAppearance> appearance = StatusAppearance::aqua;
    std::function<void()> appearanceObserver;
    std::optional<ScreenRect> frame = ScreenRect{100, 0, 48, 24};
    std::vector<StatusMenuEntry> menu;
    int menuPopUps = 0;
};

// Must be destroyed before its bar, because the destructor edits the bar's list.
class FakeStatusItem final : public StatusItem {
public:
    FakeStatusItem(FakeStatusBar* bar, double length, bool withButton);
    ~FakeStatusItem() override;

    StatusButton* button() override { return button_.get(); }
    // The same button as button(), in its concrete type for the test's controls; null if the item
    // was made without one.
    FakeStatusButton* fakeButton() { return button_.get(); }
    void setLength(double l) override {
        length_ = l;
        // The length passed at creation is not counted, only later calls.
        ++lengthSets;
    }
    double length() const override { return length_; }
    void setVisible(bool v) override { visible_ = v; }
    bool isVisible() const override { return visible_; }
    void setAutosaveName(const std::string& n) override { autosaveName_ = n; }
    std::string autosaveName() const override { return autosaveName_; }

    int lengthSets = 0;

private:
    FakeStatusBar* bar_;
    std::unique_ptr<FakeStatusButton> button_;
    double length_;
    bool visible_ = true;
    std::string autosaveName_;
};

/// A status bar that keeps its items in creation order.
class FakeStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> createItem(double length) override;
    Observation observeAccessibilityDisplayOptions(std::function<void()> changed) override;
    void terminateApplication() override { ++terminations; }

    /// Items that exist now, in creation order.
    std::vector<FakeStatusItem*> items() const { return items_; }
    FakeStatusItem* item(const std::string& autosaveName) const;
    void changeAccessibilityDisplayOptions() {
        if (accessibilityObserver) accessibilityObserver();
    }

    // Read when an item is created, so a change affects later items and leaves existing ones as
    // they are.
    bool giveButtons = true;  // false: the platform gives items no button
    // Not reduced when items go away: after creating two and destroying one, this is 2 while
    // items() holds one.
    int created = 0;
    int terminations = 0;
    std::function<void()> accessibilityObserver;

private:
    friend class FakeStatusItem;
    // Not owned; FakeStatusItem adds and removes itself here as a friend.
    std::vector<FakeStatusItem*> items_;
};

}  // namespace vexa::testing
