#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/SettingsWindow.h"
#include "Vexa/Platform/Workspace.h"
#include "Vexa/Preferences/GeneralPreferences.h"
#include "Vexa/SmartReveal/SmartRevealPreset.h"
#include "Vexa/SmartReveal/SmartRevealRule.h"
#include "Vexa/SmartReveal/SmartRevealStore.h"
#include "Vexa/StatusItems/StatusItemController.h"
#include "Vexa/Updates/VexaUpdateService.h"

namespace vexa {

/// The one model behind the settings window: the page it shows, the selected item, the item in
/// the editor (the draft), the live reading preview with its frame, whether the sibling menu-bar
/// manager is installed and which items Smart Reveal shows now. Pages change items only through
/// its operations and rules only through the rule store. One per process; main thread only.
///
/// Observers are told after a property changed value, with two exceptions: every assignment of the
/// preview frame tells them (frames are not comparable), and so does every in-place edit of the
/// draft (`editDraft`), changed or not.
class MenuBarSettingsSession {
public:
    enum class Page {
        menuBar,
        smartReveal,
        general,
        about,
    };

    /// The installed-application identifier of the sibling menu-bar manager.
    static constexpr std::string_view ferrowIdentifier = "com.ferrowapp.Ferrow";
    /// How wide the Menu Bar page's preview strip may grow, in points.
    static constexpr double previewBudget = 490;
    /// The room between two items of the strip, in points.
    static constexpr double previewSpacing = 6;

    /// What the session asks of the status-item controller.
    struct Bindings {
        /// Stores one item; false when it is refused.
        std::function<bool(const MenuBarItemConfig&)> save;
        /// Shows or hides one item on the user's behalf.
        std::function<void(const std::string& id, bool visible)> setVisible;
        /// Whether Smart Reveal may show the item (a preset may take it as its target).
        std::function<bool(const std::string& id)> canUsePresetTarget;
    };

    /// Binds the three operations to the controller (which they keep alive), takes its item store
    /// and selects the first item. Starts nothing and calls no callback.
    MenuBarSettingsSession(std::shared_ptr<StatusItemController> controller,
                           std::shared_ptr<SmartRevealStore> smartReveal, std::shared_ptr<GeneralPreferences> general,
                           std::shared_ptr<VexaUpdateService> updates, const Workspace& workspace);
    /// The same over an item store and operations of the caller's own.
    MenuBarSettingsSession(std::shared_ptr<MenuBarItemStore> store, Bindings bindings,
                           std::shared_ptr<SmartRevealStore> smartReveal, std::shared_ptr<GeneralPreferences> general,
                           std::shared_ptr<VexaUpdateService> updates, const Workspace& workspace);

    MenuBarSettingsSession(const MenuBarSettingsSession&) = delete;
    MenuBarSettingsSession& operator=(const MenuBarSettingsSession&) = delete;

    MenuBarItemStore& store() const { return *store_; }
    SmartRevealStore& smartReveal() const { return *smartReveal_; }
    GeneralPreferences& general() const { return *general_; }
    VexaUpdateService& updates() const { return *updates_; }

    /// Stores one item through the controller.
    bool save(const MenuBarItemConfig& item) const;
    /// Shows or hides one item as the user; a refusal is not reported.
    void setVisible(const std::string& id, bool visible) const;
    /// Whether a preset may take the item as the target of its rule.
    bool canUsePresetTarget(const std::string& id) const;

    // Observed state.
    const MetricsFrame& previewFrame() const { return previewFrame_; }
    bool isPreviewActive() const { return isPreviewActive_; }
    bool ferrowAvailable() const { return ferrowAvailable_; }
    const std::set<std::string>& smartShown() const { return smartShown_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    const std::optional<MenuBarItemConfig>& draft() const { return draft_; }
    Page page() const { return page_; }

    /// The stored `visible` of the item when its edit began; none for a new item or before any edit.
    std::optional<bool> draftOriginalVisibility() const { return draftOriginalVisibility_; }

    /// Changes the page; crossing between a preview page and another one stops or resumes what the
    /// preview asks of sampling.
    void setPage(Page page);
    void setSelectedID(std::optional<std::string> id);
    /// Replaces the draft; none closes the editor without saving.
    void setDraft(std::optional<MenuBarItemConfig> draft);
    /// Changes one field of the draft in place (an editor control bound into it) and always tells
    /// the observers; does nothing while the editor is closed.
    void editDraft(const std::function<void(MenuBarItemConfig&)>& edit);
    /// The items Smart Reveal shows now; written by the application delegate.
    void setSmartShown(std::set<std::string> ids);

    [[nodiscard]] Observation observe(ObserverList::Observer observer) {
        return observers_.observe(std::move(observer));
    }

    /// Called whenever what the preview needs from sampling may have changed.
    std::function<void()> onDemandChange;

    /// Keeps the frame for the preview while it runs on a preview page; otherwise ignores it.
    /// `itemsPace` tells whether the status items redraw at this frame: the previews follow them,
    /// so a frame off their pace is kept only while the preview shows no frame yet (it has just
    /// started, or its page was just opened).
    void update(const MetricsFrame& frame, bool itemsPace = true);
    /// Every sampled domain while the preview runs on a preview page; empty otherwise.
    MetricIDSet previewMetricIDs() const;

    /// Follows the window's focus, minimising and closing to run the preview; a second call with
    /// the same window does nothing. The window is held weakly.
    void attachWindow(const std::shared_ptr<SettingsWindow>& window);
    /// Stops following the window and stops the preview.
    void detachWindow();
    /// The window the session follows, while it still exists.
    std::shared_ptr<SettingsWindow> window() const { return window_.lock(); }

    /// The stored item with `selectedID`, else the first stored item; none for an empty store.
    std::optional<MenuBarItemConfig> selected() const;
    /// Whether the draft is an item the store holds.
    bool isEditingExistingItem() const;
    /// The shown, valid items of the preview strip, the draft in its place, within the width budget.
    std::vector<MenuBarItemConfig> previewItems() const;

    /// Opens the editor on a new item (on the Menu Bar page).
    void beginAdd();
    /// Opens the editor on a stored item (on the Menu Bar page); unsaved edits of that very item
    /// stay, and an unknown identifier opens nothing.
    void beginEdit(const std::string& id);
    /// Saves the draft and closes the editor; a refused save leaves everything as it was. A show or
    /// hide made elsewhere while the editor was open survives unless the user changed Show here.
    void saveDraft();
    /// Removes the selected item (closing the editor on it) and selects the first remaining one.
    void removeSelected();

    /// The preset's rules, one per entry that has one, in entry order: a rule the preset made
    /// earlier is returned as it is now; otherwise a hidden one-part item is found or made and an
    /// enabled rule is created for it. New rules are stored together at the end.
    std::vector<SmartRevealRule> addPreset(SmartRevealPreset preset);
    /// Applies the preset and leaves its rules the only enabled preset rules (rules made by the
    /// user keep their state). False, changing no rule's state, when an entry got no rule.
    bool selectPreset(SmartRevealPreset preset);

    static bool isPreviewPage(Page page) { return page == Page::menuBar || page == Page::smartReveal; }

private:
    void setPreviewActive(bool active);
    void setPreviewFrame(MetricsFrame frame);
    bool previewRuns() const { return isPreviewActive_ && isPreviewPage(page_); }
    std::optional<MenuBarItemConfig> storedItem(const std::string& id) const;
    void selectFirst();

    std::shared_ptr<MenuBarItemStore> store_;
    std::shared_ptr<SmartRevealStore> smartReveal_;
    std::shared_ptr<GeneralPreferences> general_;
    std::shared_ptr<VexaUpdateService> updates_;
    const Workspace& workspace_;
    Bindings bindings_;

    std::optional<bool> draftOriginalVisibility_;
    MetricsFrame previewFrame_;
    // Whether `previewFrame_` is a frame that `update` kept (not the empty one of a stopped preview).
    bool previewHasFrame_ = false;
    bool isPreviewActive_ = false;
    bool ferrowAvailable_ = false;
    std::set<std::string> smartShown_;
    std::optional<std::string> selectedID_;
    std::optional<MenuBarItemConfig> draft_;
    Page page_ = Page::menuBar;

    std::weak_ptr<SettingsWindow> window_;
    std::vector<Observation> windowObservers_;
    ObserverList observers_;

    // Last: window events that arrive once the session is gone do nothing.
    Lifetime lifetime_;
};

}  // namespace vexa
