#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OstrelLink/Documents.h"
#include "OstrelLink/Identifiers.h"
#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Platform/StatusBar.h"
#include "Vexa/SmartReveal/SmartRevealRule.h"
#include "Vexa/StatusItems/StatusRenderCache.h"
#include "Vexa/StatusItems/StatusRenderModel.h"

namespace vexa {

using ostrellink::VisibilityOwner;

/// One status item per configured menu-bar item, kept in step with the item store. Decides which
/// items are shown (the sibling manager's override, then the stored choice, then Smart Reveal, and
/// the panel's anchor for display only), redraws the shown ones from the latest frame and turns
/// clicks into the panel callback or the item's menu. Main thread only.
class StatusItemController {
public:
    /// Turns a render model into the image a status button shows.
    using ImageMaker = std::function<std::shared_ptr<const StatusImage>(const StatusRenderModel&)>;
    /// The items Smart Reveal shows, each with the rule that shows it.
    using SmartReveals = std::map<std::string, SmartRevealRule>;

    /// Creates a status item for every stored item and draws the visible ones from an empty frame.
    /// Calls no callback: none is installed yet.
    StatusItemController(std::shared_ptr<MenuBarItemStore> store, StatusBar& statusBar, const Clock& clock,
                         Locale locale, ImageMaker makeImage);
    ~StatusItemController();

    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    /// The item store, fixed at construction.
    const std::shared_ptr<MenuBarItemStore>& store() const { return store_; }

    /// Keeps the frame; redraws the shown items at most every 3 seconds of uptime, and then only
    /// those whose model changed. True when the frame was one the items were redrawn from.
    bool update(const MetricsFrame& frame);

    /// Shows or hides an item on behalf of an owner. The sibling manager's choice lasts for this
    /// process only; anyone else's is saved. False for an unknown item or a refused save.
    bool setVisible(const std::string& id, bool visible, const VisibilityOwner& owner);
    /// Records who owns the item's visibility; false for an unknown item.
    bool setVisibilityOwner(const std::string& id, const VisibilityOwner& owner);
    /// Validates and saves an item through the store (whose change synchronizes the status items).
    bool save(const MenuBarItemConfig& config);

    /// Domains of the effectively visible items (the panel's temporary anchor does not count).
    MetricIDSet visibleMetricIDs() const;
    MetricIDSet configuredMetricIDs() const;

    /// Whether Smart Reveal may show the item: stored hidden, and the user owns its visibility.
    bool canSmartReveal(const std::string& id) const;
    /// Replaces the reveals; calls `onChange` unless the map is unchanged.
    void applySmartReveals(const SmartReveals& reveals);
    /// Ends every reveal whose rule is not, field for field, one of `rules`.
    void retainSmartReveals(const std::vector<SmartRevealRule>& rules);
    std::optional<SmartRevealRule> smartRevealRule(const std::string& id) const;
    std::set<std::string> revealedItemIDs() const;

    /// Opens the item's panel under a shown status item, showing one for the panel's sake when no
    /// item is shown. False when the item, the callback or a button to hang under is missing, or
    /// the callback fails.
    bool openPanel(const std::string& id);
    /// Hides the item shown only for the panel, unless it has become visible on its own.
    void releasePanelAnchor();

    /// The published list of items, in the store's order.
    ostrellink::VexaItemsDocument registry() const;
    /// Every stored item's reading of the given frame, shown or hidden.
    ostrellink::VexaLiveDocument liveDocument(const MetricsFrame& frame) const;

    /// Removes every status item and stops listening to the store, the buttons and the system's
    /// display options. Nothing is written.
    void stop();

    /// Open or toggle the panel for an item under a button; the flag is true for a click.
    std::function<bool(const MenuBarItemConfig&, StatusButton*, bool)> onPanel;
    /// Open the settings window, editing the given item when one is given.
    std::function<void(const std::optional<std::string>&)> onSettings;
    /// Items, visibility, owners or reveals changed.
    std::function<void()> onChange;
    /// An item has disappeared from the store.
    std::function<void(const std::string&)> onRemove;
    /// Someone set an item's visibility by hand.
    std::function<void(const std::string&)> onVisibilityOverride;

    /// "vexa.mbi." and the item identifier.
    static std::string autosaveName(const std::string& id);
    /// "vaz.uvarudorerur.vexa.mbi." and the item identifier.
    static std::string accessibilityIdentifier(const std::string& id);

private:
    struct Entry {
        std::unique_ptr<StatusItem> item;
        std::optional<StatusAppearance> appearance;
        Observation observation;
        VisibilityOwner owner = VisibilityOwner::user;
        /// The sibling manager's override; none means no override.
        std::optional<bool> ferrowVisibility;
    };

    void synchronize();
    void synchronizeOnce();
    void create(const MenuBarItemConfig& config);
    bool isEffectivelyVisible(const MenuBarItemConfig& config) const;
    void synchronizeVisibility(const std::string& id);
    void render(const std::string& id);
    void appearanceChanged(const std::string& id, std::optional<StatusAppearance> appearance);
    void refreshAppearance();
    void clicked(const std::string& id, StatusClick click);
    std::vector<StatusMenuEntry> menu(const std::string& id);
    void editItem(const std::string& id);
    void hideItem(const std::string& id);
    void showSettings();
    bool interruptSmartReveal(const std::string& id);
    void changed();

    Entry* findEntry(const std::string& id);
    const Entry* findEntry(const std::string& id) const;
    const MenuBarItemConfig* findConfig(const std::string& id) const;

    std::shared_ptr<MenuBarItemStore> store_;
    StatusBar& statusBar_;
    const Clock& clock_;
    Locale locale_;
    ImageMaker makeImage_;

    std::map<std::string, MenuBarItemConfig> configs_;
    /// The identifiers of `configs_` in the store's order.
    std::vector<std::string> order_;
    std::map<std::string, Entry> entries_;
    StatusRenderCache cache_;
    /// Uptime of the last redraw pass.
    std::optional<double> lastRefresh_;
    MetricsFrame frame_;
    Observation accessibilityObservation_;
    std::optional<std::string> temporaryAnchor_;
    SmartReveals smartReveals_;

    /// A store change that arrives while a synchronization calls out is run after it.
    bool synchronizing_ = false;
    bool resynchronize_ = false;
    bool stopped_ = false;
    /// Menus and buttons may outlive the controller; their callbacks do nothing once it is gone.
    Lifetime lifetime_;
};

}  // namespace vexa
