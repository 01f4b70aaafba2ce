/*
 * Builds a StatusItemController on fakes, so that a test can drive it and read back the effects.
 * start() seeds the fake defaults with an encoded document, creates the store from them, then the
 * controller, and last attaches callbacks that append to one event log. Tests act through the
 * controller, the store or a fake button, and then compare the fake bar, the log and the counters.
 * The store and the controller are null until start() has run, so helpers that go through them
 * need it first.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/FakeStatusBar.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/StatusItems/StatusItemController.h"

namespace vexa::testing {

/// What the test image maker hands to a button: the model it was asked to draw.
struct RecordedImage final : StatusImage {
    explicit RecordedImage(StatusRenderModel m) : model(std::move(m)) {}
    StatusRenderModel model;
};

inline MenuBarItemConfig item(std::string id, std::vector<MetricPart> parts, bool visible = true,
                              MenuBarLayout layout = MenuBarLayout::inline_,
                              MenuBarDisplay display = MenuBarDisplay::text, std::string name = "") {
    MenuBarItemConfig c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.metrics = std::move(parts);
    c.display = display;
    c.layout = layout;
    c.visible = visible;
    return c;
}

// The identifier is a constant, so two rules built from the same arguments are equal. Tests rely
// on this when they apply the same reveal twice and expect no change.
inline SmartRevealRule rule(const std::string& target, double threshold = 80) {
    SmartRevealRule r;
    r.id = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    r.targetID = target;
    r.trigger = SmartRevealTrigger::cpuLoad;
    r.threshold = threshold;
    r.hold = 10;
    r.recovery = 30;
    r.enabled = true;
    return r;
}

// Usage is a fraction: 0.42 is drawn as 42%. The other snapshots stay unset, so items with other
// metrics find no reading in this frame.
inline MetricsFrame frameWithCPU(double usage, Date at = dateFromSecondsSince1970(1'700'000'100.0)) {
    MetricsFrame frame(at);
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = usage;
    return frame;
}

/// A controller over a store seeded with the given items, a fake status bar and a fake clock; every
/// callback it raises is logged in order.
struct ControllerHarness {
    /// Builds the store from a stored document holding `items` (none at all: a fresh install).
    void start(std::optional<std::vector<MenuBarItemConfig>> items) {
        // An empty vector is still seeded, as a document without items. Only a missing vector
        // leaves the defaults untouched and lets the store supply its own two items.
        if (items) {
            auto document = encodeMenuBarItemsDocument(*items);
            ASSERT_TRUE(document);
            defaults.seed(std::string(MenuBarItemStore::documentKey),
                          Defaults::Data(document->begin(), document->end()));
        }
        store = std::make_shared<MenuBarItemStore>(defaults);
        controller = std::make_unique<StatusItemController>(
            store, bar, clock, Locale{}, [this](const StatusRenderModel& model) -> std::shared_ptr<const StatusImage> {
                ++draws;
                return std::make_shared<RecordedImage>(model);
            });
        // Attached after construction, so nothing the controller does while it is being built
        // reaches the log.
        installCallbacks();
        writesAtStart = defaults.writeCount();
    }

    void installCallbacks() {
        controller->onChange = [this] { events.push_back("change"); };
        controller->onRemove = [this](const std::string& id) { events.push_back("remove " + id); };
        controller->onVisibilityOverride = [this](const std::string& id) { events.push_back("override " + id); };
        controller->onSettings = [this](const std::optional<std::string>& id) {
            events.push_back("settings " + id.value_or("(none)"));
        };
        // panelSucceeds is read at the time of the call, so a test can make the panel fail after
        // start().
        controller->onPanel = [this](const MenuBarItemConfig& config, StatusButton* button, bool toggle) {
            events.push_back("panel " + config.id + (toggle ? " toggle" : " open"));
            panelButton = button;
            return panelSucceeds;
        };
    }

    FakeStatusItem* statusItem(const std::string& id) const { return bar.item(StatusItemController::autosaveName(id)); }
    FakeStatusButton* button(const std::string& id) const {
        auto* i = statusItem(id);
        return i ? i->fakeButton() : nullptr;
    }
    bool shown(const std::string& id) const {
        auto* i = statusItem(id);
        return i && i->isVisible();
    }
    // -1 stands for a missing status item or button and cannot be mistaken for zero drawings.
    int imageSets(const std::string& id) const { return button(id) ? button(id)->imageSets : -1; }
    /// The model the button shows now.
    std::optional<StatusRenderModel> drawn(const std::string& id) const {
        auto* b = button(id);
        if (!b || !b->image) return std::nullopt;
        auto recorded = std::dynamic_pointer_cast<const RecordedImage>(b->image);
        if (!recorded) return std::nullopt;
        return recorded->model;
    }
    // Returns a copy, which a test can edit and save back.
    std::optional<MenuBarItemConfig> stored(const std::string& id) const {
        for (const auto& c : store->items()) {
            if (c.id == id) return c;
        }
        return std::nullopt;
    }
    std::optional<ostrellink::VexaItem> published(const std::string& id) const {
        for (const auto& i : controller->registry().items) {
            if (i.id == id) return i;
        }
        return std::nullopt;
    }
    // Empties the log as well, so the next expectation covers just what happened since.
    std::vector<std::string> takeEvents() { return std::exchange(events, {}); }

    // Members are destroyed in reverse order, so the controller goes before the store and the
    // fakes it was built on.
    FakeDefaults defaults;
    FakeStatusBar bar;
    FakeClock clock;
    std::shared_ptr<MenuBarItemStore> store;
    std::unique_ptr<StatusItemController> controller;
    std::vector<std::string> events;
    StatusButton* panelButton = nullptr;
    bool panelSucceeds = true;
    int draws = 0;
    int writesAtStart = 0;
};

class ControllerTest : public ::testing::Test, public ControllerHarness {};

}  // namespace vexa::testing
