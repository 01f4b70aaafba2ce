/*
 * Builds the app's object graph at launch, then runs it as a loop between demand and frames. What
 * the status items, open panel, settings previews, Smart Reveal rules and suite link need is
 * merged by `syncDemand` and given to the scheduler, whose frames come back through `handleFrame`
 * and are spread over the same parts. Apart from the history, these objects are null until launch
 * creates them, so entry points that may run earlier test their pointers. URLs wait in a queue
 * until launch has finished, and pause reasons from the desktop stop sampling until the last one
 * ends.
 */
#include "Vexa/App/AppDelegate.h"

#include "Vexa/App/LaunchArguments.h"
#include "Vexa/MetricsEngine/SamplingPolicy.h"
#include "Vexa/SmartReveal/SmartRevealNotifications.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"
#include "Vexa/StatusItems/VexaRoute.h"

namespace vexa {

AppDelegate::AppDelegate(AppPlatform& platform) : platform_(platform), history_(std::make_shared<MetricHistory>()) {}

AppDelegate::~AppDelegate() {
    // Guarded callbacks handed out at launch must not reach a half-destroyed delegate.
    lifetime_.end();
}

void AppDelegate::applicationDidFinishLaunching() {
    // 1. Inside a unit-test host the launch leaves everything as constructed.
    if (isUnitTestHost([this](const char* name) { return platform_.environment(name); })) return;

    // 2–3. Launch items: a run made from a list of metrics stores nothing, and its preferences and
    // rules are neither read nor written.
    const auto launch = LaunchArguments::parse(platform_.arguments());
    // Null makes the preferences and rules work without storage, while the item store below still
    // gets the real defaults together with the list.
    Defaults* const userDefaults = launch.visibleItems ? nullptr : &platform_.defaults();

    // 4–5. Preferences and the interval of this run.
    general_ = std::make_shared<GeneralPreferences>(userDefaults, platform_.loginItems());
    // An interval given as an argument wins over the stored preference, but only until the
    // preference changes: `onIntervalChange` below then sets the scheduler to the new value.
    const double interval = launch.interval.value_or(seconds(general_->interval()));

    // 6. Items and their status items (shown at once, with dashes for readings).
    store_ = std::make_shared<MenuBarItemStore>(platform_.defaults(), launch.visibleItems);
    statusItems_ = std::make_shared<StatusItemController>(store_, platform_.statusBar(), platform_.clock(),
                                                          platform_.locale(), platform_.imageMaker());

    // 7–9. Smart Reveal, with the shared notifier presenting the desktop's notifications.
    smartReveal_ = std::make_shared<SmartRevealStore>(userDefaults);
    // A desktop without a notification service gives null here, and neither the shared notifier
    // nor its delegate is set.
    if (auto notifier = platform_.notifier()) {
        UserNotifier::setCurrent(notifier);
        notifier->setDelegate(SmartRevealNotifications::shared());
    }

    // 10. Software updates; nothing starts before the user asks.
    updates_ =
        std::make_shared<VexaUpdateService>(platform_.bundle(), platform_.updaterFactory(), platform_.mainPoster());

    // 11. The settings window's model.
    settings_ =
        std::make_shared<MenuBarSettingsSession>(statusItems_, smartReveal_, general_, updates_, platform_.workspace());

    // 12. Callbacks, in order. Each holds what it needs without keeping it alive.
    const std::weak_ptr<StatusItemController> weakItems = statusItems_;
    // These callbacks are stored on the very objects they use. A strong copy inside
    // `statusItems_->onChange`, for example, would make the controller own itself, and it would
    // never be freed.
    const std::weak_ptr<SmartRevealStore> weakRules = smartReveal_;

    settings_->onDemandChange = lifetime_.guard([this] { syncDemand(); });
    statusItems_->onSettings =
        lifetime_.guard([this](const std::optional<std::string>& editing) { showSettings(editing); });
    statusItems_->onRemove = lifetime_.guard([this](const std::string& id) {
        if (smartReveal_) smartReveal_->removeTarget(id);
        // The panel stays open when another item is removed; it closes only when it belongs to the
        // removed one.
        if (panels_ && panels_->itemID() == id) panels_->close();
    });
    statusItems_->onVisibilityOverride = [weakRules](const std::string& id) {
        if (auto rules = weakRules.lock()) rules->suppressTarget(id);
    };
    // Not guarded as a whole: the rules still reach the status items as long as both objects
    // exist, and only `syncDemand`, which uses `this`, needs the delegate's lifetime. It comes
    // second, so the demand is computed after the reveals have been brought in line with the
    // rules.
    smartReveal_->onChange = [weakRules, weakItems, weak = lifetime_.weak(), this] {
        auto rules = weakRules.lock();
        auto items = weakItems.lock();
        if (rules && items) items->retainSmartReveals(rules->rules());
        if (weak.lock()) syncDemand();
    };
    smartReveal_->onActivation = [weakItems,
                                  weakStore = std::weak_ptr<MenuBarItemStore>(store_)](const SmartRevealRule& rule) {
        if (!rule.notify) return;
        // The controller's own store: alive exactly while the controller is.
        auto items = weakItems.lock();
        auto store = weakStore.lock();
        if (!items || !store) return;
        // The rule knows its item only by ID, so the item is looked up for its display name. If no
        // stored item matches, nothing is posted.
        for (const auto& item : store->items()) {
            if (item.id != rule.targetID) continue;
            SmartRevealNotifications::shared()->post(item.displayName(), rule.reason());
            return;
        }
    };

    panels_ = std::make_unique<PanelController>(history_, platform_.clock(), platform_.panelHost(), platform_.screens(),
                                                platform_.panelContent());
    // Shares ownership of the preferences, so the theme can be read for as long as the panel
    // controller keeps this callback.
    panels_->theme = [general = general_] { return general->theme(); };
    panels_->onSettings = lifetime_.guard([this] { showSettings(std::nullopt); });
    panels_->model().onDemandChange = lifetime_.guard([this] {
        // The anchor is released only once the panel is no longer visible; a demand change while
        // it is showing leaves the anchor alone.
        if (panels_ && !panels_->model().visible() && statusItems_) statusItems_->releasePanelAnchor();
        syncDemand();
    });

    // 13.
    statusItems_->onPanel = lifetime_.guard(
        [this](const MenuBarItemConfig& item, StatusButton* button, bool toggle) {
            // When the controller opens nothing, the caller gets false and the reveal reason stays
            // untouched. After a successful open the panel may belong to another item, so the
            // reason has to be looked up again.
            if (!panels_ || !panels_->open(item, button, toggle)) return false;
            refreshPanelRevealReason();
            return true;
        },
        false);

    // 14–15. Sampling of every domain the app can show, at this run's interval.
    auto registered = SamplingPolicy::supported();
    registered.insert(MetricID::processes);
    scheduler_ = std::make_unique<Scheduler>(interval, registered,
                                             lifetime_.guard([this](MetricsFrame frame) { handleFrame(frame); }),
                                             platform_.schedulerEnvironment());
    general_->onIntervalChange = lifetime_.guard([this](SamplingInterval value) {
        if (scheduler_) scheduler_->setInterval(seconds(value));
    });

    // 16–17. The panel shortcut, applied at once as stored.
    panelHotKey_ = std::make_shared<PanelHotKey>(platform_.hotKeys(), lifetime_.guard([this] {
        // `front()` on an empty list is undefined behaviour, hence the test before it. `store_`
        // needs no null test because it is created before `statusItems_`.
        if (statusItems_ && !store_->items().empty()) statusItems_->openPanel(store_->items().front().id);
    }));
    general_->onShortcutChange = [weakHotKey = std::weak_ptr<PanelHotKey>(panelHotKey_)](bool enabled) {
        auto hotKey = weakHotKey.lock();
        return hotKey ? hotKey->setEnabled(enabled) : false;
    };
    // Has to follow the assignment of `onShortcutChange`, the preferences' only way to the hot
    // key.
    general_->configureShortcut();

    // 18.
    statusItems_->onChange = [weakItems, weak = lifetime_.weak(), this] {
        auto items = weakItems.lock();
        if (!items || !weak.lock()) return;
        // The session learns which items are revealed before `syncDemand` asks it for the metrics
        // of its previews.
        if (settings_) settings_->setSmartShown(items->revealedItemIDs());
        syncDemand();
        if (link_) link_->publishItems();
        refreshPanelRevealReason();
    };

    // 19. The suite link, unless switched off for this run.
    if (!launch.linkDisabled) {
        link_ = std::make_unique<LinkService>(statusItems_, platform_.linkEnvironment());
        // The link pushes its demand instead of being asked for it, so the last value is kept in
        // `linkDemand_` for recomputations started by other sources. The callback is set before
        // `start()`, so a demand reported from there on is not lost. With the link switched off,
        // `linkDemand_` stays empty.
        link_->onDemandChange = lifetime_.guard([this](const MetricIDSet& demand) {
            linkDemand_ = demand;
            syncDemand();
        });
        link_->start();
    }

    // 20–22.
    syncDemand();
    observeLifecycle();
    // The demand and power mode are handed over before `setRunning(true)`, so sampling does not
    // begin with outdated settings.
    scheduler_->setLowPower(platform_.powerState().isLowPowerModeEnabled());
    scheduler_->setRunning(true);

    // 23.
    VexaIntentRuntime::setDelegate(weak_from_this());
    // Set before the queue is replayed: a URL that arrives while an earlier one is being acted on
    // is then handled directly and not put into a queue that nobody empties again.
    launched_ = true;

    // 24. URLs handed over before launch finished, in order.
    const auto pending = std::exchange(pendingURLs_, {});
    for (const auto& url : pending) act(url);
}

// The union is rebuilt from nothing on each call, so a metric drops out as soon as its last source
// stops asking for it. If the status items need two metrics and the panel needs one of these and a
// third, the scheduler gets three.
void AppDelegate::syncDemand() {
    MetricIDSet demand = statusItems_ ? statusItems_->visibleMetricIDs() : MetricIDSet{};
    demand.insert(linkDemand_.begin(), linkDemand_.end());
    if (panels_) {
        const auto panel = panels_->model().demand();
        demand.insert(panel.begin(), panel.end());
    }
    if (settings_) {
        const auto preview = settings_->previewMetricIDs();
        demand.insert(preview.begin(), preview.end());
    }
    if (smartReveal_) demand.insert(smartReveal_->demand().begin(), smartReveal_->demand().end());
    if (scheduler_) scheduler_->setDemand(demand);
}

// The history records the frame first, so a panel updated next can already find it there. Status
// items take the new readings before Smart Reveal decides which of them to show. Without a demand
// from the rules, the evaluation is skipped altogether.
void AppDelegate::handleFrame(const MetricsFrame& frame) {
    history_->record(frame);
    if (panels_) panels_->model().update(frame);
    // The settings window's previews are drawn at the status items' pace, from the frames the items are.
    const bool itemsPace = statusItems_ ? statusItems_->update(frame) : true;
    if (smartReveal_ && !smartReveal_->demand().empty() && statusItems_) {
        const auto items = statusItems_;
        auto reveals = smartReveal_->evaluate(frame, platform_.clock().uptime(),
                                              [items](const std::string& id) { return items->canSmartReveal(id); });
        // The evaluation may have run callbacks; the controller is still the one kept above.
        items->applySmartReveals(reveals);
    }
    if (settings_) settings_->update(frame, itemsPace);
    if (link_) link_->update(frame);
}

void AppDelegate::showSettings(const std::optional<std::string>& editing) {
    if (!settings_) return;
    // The edit begins before the window is made or raised, so the session is already in the right
    // state when its view appears. Without an item, the session is left as it is.
    if (editing) settings_->beginEdit(*editing);
    platform_.activate();
    // The session follows no window but this one: the desktop has no second settings scene.
    if (!settingsWindow_)
        settingsWindow_ =
            platform_.makeSettingsWindow(settings_, lifetime_.guard([this] { showSettings(std::nullopt); }));
    if (settingsWindow_) settingsWindow_->bringForward();
}

void AppDelegate::refreshPanelRevealReason() {
    if (!panels_ || !panels_->itemID()) return;
    // Stays empty when no rule is revealing the item, and passing that on clears a reason left
    // from before.
    std::optional<std::string> reason;
    if (statusItems_) {
        if (const auto rule = statusItems_->smartRevealRule(*panels_->itemID())) reason = rule->reason();
    }
    panels_->model().setRevealReason(reason);
}

bool AppDelegate::openFirstPanel() {
    if (!statusItems_ || store_->items().empty()) return false;
    return statusItems_->openPanel(store_->items().front().id);
}

void AppDelegate::readShortcutMetric(MetricPart part, std::stop_token cancel,
                                     std::function<void(ShortcutReading)> completion) {
    if (!scheduler_) {
        completion({.text = std::nullopt, .error = VexaIntentError::notReady});
        return;
    }
    // Asks the scheduler for a single frame, outside the demand and without going through
    // `handleFrame`, so neither the history nor the display sees it.
    scheduler_->readOnce(metricID(part), std::move(cancel),
                         [weak = lifetime_.weak(), this, part, completion](std::optional<MetricsFrame> frame) {
                             if (!frame) return completion({});
                             // Must come before `platform_` is used below, since `this` may be
                             // gone by the time the frame arrives.
                             if (!weak.lock())
                                 return completion({.text = std::nullopt, .error = VexaIntentError::notReady});
                             const auto reading = StatusItemRenderer::reading(part, *frame, platform_.locale(), false);
                             if (!reading.sample.value)
                                 return completion({.text = std::nullopt, .error = VexaIntentError::noReading});
                             completion({.text = reading.text, .error = std::nullopt});
                         });
}

void AppDelegate::observeLifecycle() {
    lifecycleObservers_.push_back(
        platform_.lifecycle().observePauses(lifetime_.guard([this](const std::string& reason) { beginPause(reason); }),
                                            lifetime_.guard([this](const std::string& reason) { endPause(reason); })));
    lifecycleObservers_.push_back(platform_.lifecycle().observeVolumes(lifetime_.guard([this] {
        if (scheduler_) scheduler_->invalidateVolumes();
    })));
    powerObserver_ = platform_.powerState().observe(lifetime_.guard([this] {
        if (scheduler_) scheduler_->setLowPower(platform_.powerState().isLowPowerModeEnabled());
    }));
}

void AppDelegate::beginPause(const std::string& reason) {
    // Reasons form a set, so beginning the same one twice still takes only one end.
    pauses_.insert(reason);
    // No hold or recovery time may span the pause, also when this reason was already active.
    if (smartReveal_) smartReveal_->interruptTiming();
    if (scheduler_) scheduler_->setRunning(pauses_.empty());
}

void AppDelegate::endPause(const std::string& reason) {
    pauses_.erase(reason);
    // With two reasons active, ending one leaves the set at size 1 and sampling stays stopped;
    // ending the other empties it and sampling resumes.
    if (scheduler_) scheduler_->setRunning(pauses_.empty());
}

void AppDelegate::applicationOpenURLs(const std::vector<std::string>& urls) {
    // `launched_` is tested too because the status items exist well before the launch sequence is
    // through. In a unit-test host it stays false, so URLs are only collected.
    if (!statusItems_ || !launched_) {
        pendingURLs_.insert(pendingURLs_.end(), urls.begin(), urls.end());
        return;
    }
    for (const auto& url : urls) act(url);
}

void AppDelegate::act(const std::string& url) {
    const auto route = VexaRoute::parse(url);
    if (!route || !statusItems_) return;
    switch (route->kind) {
        case VexaRoute::Kind::settings:
            // Takes the same path as the status items' own settings request. Calling an empty
            // `std::function` would throw, hence the test.
            if (statusItems_->onSettings) statusItems_->onSettings(std::nullopt);
            break;
        case VexaRoute::Kind::panel: statusItems_->openPanel(route->itemID); break;
        case VexaRoute::Kind::show: statusItems_->setVisible(route->itemID, true, VisibilityOwner::user); break;
        case VexaRoute::Kind::hide: statusItems_->setVisible(route->itemID, false, VisibilityOwner::user); break;
    }
}

bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    showSettings(std::nullopt);
    return false;
}

void AppDelegate::applicationWillTerminate() {
    // Makes a second call do nothing. Objects are only stopped here and not freed, and `lifetime_`
    // ends in the destructor, so callbacks fired by these steps still find a complete delegate.
    if (terminated_) return;
    terminated_ = true;
    VexaIntentRuntime::setDelegate({});
    if (panelHotKey_) panelHotKey_->setEnabled(false);
    if (panels_) panels_->close();
    if (settings_) settings_->detachWindow();
    if (scheduler_) scheduler_->setRunning(false);
    if (link_) link_->stop();
    if (statusItems_) statusItems_->stop();
    lifecycleObservers_.clear();
    powerObserver_.reset();
}

}  // namespace vexa
