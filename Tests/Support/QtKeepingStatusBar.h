#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Vexa/Platform/Qt/QtStatusBar.h"

namespace vexa::testing {

/// Forwards to the real tray backend and keeps the items it made, so a test can reach their
/// buttons after the controller created them.
class KeepingStatusBar final : public StatusBar {
public:
    KeepingStatusBar() = default;
    explicit KeepingStatusBar(TrayMode mode) : tray(std::optional<TrayMode>(mode)) {}

    std::unique_ptr<StatusItem> createItem(double length) override {
        auto item = tray.createItem(length);
        items.push_back(item.get());
        return item;
    }
    Observation observeAccessibilityDisplayOptions(std::function<void()> changed) override {
        return tray.observeAccessibilityDisplayOptions(std::move(changed));
    }
    void terminateApplication() override {}

    QtStatusBar tray;
    std::vector<StatusItem*> items;
};

}  // namespace vexa::testing
