#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vexa/Platform/Observation.h"

namespace vexa {

/// The look a status button is drawn for; the tray only knows light and dark, the high-contrast
/// variants exist so a richer backend can report them.
enum class StatusAppearance { aqua, darkAqua, accessibilityHighContrastAqua, accessibilityHighContrastDarkAqua };

/// An image drawn by the platform's drawing code; the status bar only passes it through.
class StatusImage {
public:
    virtual ~StatusImage() = default;
};

/// A mouse-up on a status button.
struct StatusClick {
    enum class Button { left, right };
    Button button = Button::left;
    bool control = false;  // whether Control was held
};

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ScreenRect&) const = default;
};

/// One entry of a status item's pop-up menu.
struct StatusMenuEntry {
    std::string title;
    std::string keyEquivalent;
    bool isSeparator = false;
    std::function<void()> action;

    static StatusMenuEntry separator() {
        StatusMenuEntry e;
        e.isSeparator = true;
        return e;
    }
};

class StatusButton {
public:
    virtual ~StatusButton() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setImage(std::shared_ptr<const StatusImage> image) = 0;
    virtual void setAccessibilityIdentifier(const std::string& identifier) = 0;
    virtual void setAccessibilityLabel(const std::string& label) = 0;
    virtual void setAccessibilityValue(const std::string& value) = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    /// Called on left and right mouse-up.
    virtual void setClickHandler(std::function<void(StatusClick)> handler) = 0;
    virtual std::optional<StatusAppearance> effectiveAppearance() const = 0;
    /// Calls `changed` (without an initial call) whenever the effective appearance may have changed.
    virtual Observation observeAppearance(std::function<void()> changed) = 0;
    /// The button's frame in screen coordinates, when the platform knows it.
    virtual std::optional<ScreenRect> frameOnScreen() const = 0;
    /// Pops up a menu under the button.
    virtual void popUpMenu(std::vector<StatusMenuEntry> entries) = 0;
};

/// One item in the status bar. Destroying it removes it from the bar.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    /// None when the platform gives the item no button (for example without a tray).
    virtual StatusButton* button() = 0;
    virtual void setLength(double length) = 0;
    virtual double length() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setAutosaveName(const std::string& name) = 0;
    virtual std::string autosaveName() const = 0;
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    virtual std::unique_ptr<StatusItem> createItem(double length) = 0;
    /// Calls `changed` when the system's accessibility display options change.
    virtual Observation observeAccessibilityDisplayOptions(std::function<void()> changed) = 0;
    virtual void terminateApplication() = 0;
};

}  // namespace vexa
