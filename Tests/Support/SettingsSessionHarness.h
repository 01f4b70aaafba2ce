#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/FakeLoginItemService.h"
#include "Tests/Support/FakeSettingsWindow.h"
#include "Tests/Support/FakeStatusBar.h"
#include "Tests/Support/FakeUpdater.h"
#include "Tests/Support/FakeWorkspace.h"
#include "Tests/Support/ManualQueue.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"

namespace vexa::testing {

/// One item; one part gives a one-part item, shown unless told otherwise.
inline MenuBarItemConfig sessionItem(std::string id, std::vector<MetricPart> parts, bool visible = true,
                                     MenuBarDisplay display = MenuBarDisplay::text) {
    return MenuBarItemConfig{.id = std::move(id),
                             .name = "",
                             .metrics = std::move(parts),
                             .display = display,
                             .layout = MenuBarLayout::inline_,
                             .visible = visible};
}

/// A session over a real status-item controller (fake status bar) and a real rule store, with
/// counts of its notifications and of its demand calls.
struct SessionHarness {
    /// Stores exactly these items (an empty list: no items at all) and builds the session.
    void start(const std::vector<MenuBarItemConfig>& items,
               std::optional<MenuBarSettingsSession::Bindings> bindings = {}) {
        auto document = encodeMenuBarItemsDocument(items);
        ASSERT_TRUE(document);
        defaults.seed(std::string(MenuBarItemStore::documentKey), Defaults::Data(document->begin(), document->end()));
        build(std::move(bindings));
        ASSERT_EQ(store->items(), items);
    }

    /// Builds the session over a fresh install's items.
    void startFresh() { build(std::nullopt); }

    /// The controller, the stores and the session, over the items `defaults` holds.
    void build(std::optional<MenuBarSettingsSession::Bindings> bindings) {
        store = std::make_shared<MenuBarItemStore>(defaults);
        controller = std::make_shared<StatusItemController>(
            store, bar, clock, Locale{}, [](const StatusRenderModel&) { return std::shared_ptr<const StatusImage>(); });
        rules = std::make_shared<SmartRevealStore>(&defaults);
        rules->onChange = [this] { ++ruleSaves; };
        general = std::make_shared<GeneralPreferences>(nullptr, login);
        updates = std::make_shared<VexaUpdateService>(BundleInfo{}, updaters.factory(), poster);
        if (bindings) {
            session = std::make_shared<MenuBarSettingsSession>(store, std::move(*bindings), rules, general, updates,
                                                               workspace);
        } else {
            session = std::make_shared<MenuBarSettingsSession>(controller, rules, general, updates, workspace);
        }
        session->onDemandChange = [this] { ++demandCalls; };
        observation = session->observe([this] { ++notifications; });
    }

    /// Attaches a window that is on screen and forgets the calls this made.
    std::shared_ptr<FakeSettingsWindow> attachVisibleWindow() {
        auto window = std::make_shared<FakeSettingsWindow>();
        window->visible = true;
        session->attachWindow(window);
        demandCalls = 0;
        notifications = 0;
        return window;
    }

    std::vector<std::string> ids(const std::vector<MenuBarItemConfig>& items) const {
        std::vector<std::string> result;
        for (const auto& item : items) result.push_back(item.id);
        return result;
    }

    std::optional<MenuBarItemConfig> stored(const std::string& id) const {
        for (const auto& item : store->items()) {
            if (item.id == id) return item;
        }
        return std::nullopt;
    }

    FakeDefaults defaults;
    FakeStatusBar bar;
    FakeClock clock;
    FakeLoginItemService login;
    FakeUpdaters updaters;
    ManualMainPoster poster;
    FakeWorkspace workspace;
    std::shared_ptr<MenuBarItemStore> store;
    std::shared_ptr<StatusItemController> controller;
    std::shared_ptr<SmartRevealStore> rules;
    std::shared_ptr<GeneralPreferences> general;
    std::shared_ptr<VexaUpdateService> updates;
    std::shared_ptr<MenuBarSettingsSession> session;
    Observation observation;
    int demandCalls = 0;
    int notifications = 0;
    int ruleSaves = 0;
};

class SessionTest : public ::testing::Test, public SessionHarness {};

}  // namespace vexa::testing
