#pragma once

#include <functional>
#include <memory>

#include "Vexa/Platform/Updater.h"

namespace vexa::testing {

/// Updaters whose start and checking ability a test scripts; every updater the factory makes
/// reports to the same script.
struct FakeUpdaters {
    int made = 0;
    int starts = 0;
    int checks = 0;
    bool startSucceeds = true;
    bool canCheck = true;
    std::function<void(bool)> observer;

    /// Tells the running updater's observer of a new checking ability.
    void setCanCheck(bool value) {
        canCheck = value;
        if (observer) observer(value);
    }

    UpdaterFactory factory() {
        return [this] { return std::make_unique<One>(*this); };
    }

private:
    struct One final : Updater {
        explicit One(FakeUpdaters& script) : script(script) { ++script.made; }
        bool start() override {
            ++script.starts;
            return script.startSucceeds;
        }
        bool canCheckForUpdates() const override { return script.canCheck; }
        Observation observeCanCheck(std::function<void(bool)> observer) override {
            observer(script.canCheck);
            script.observer = std::move(observer);
            return Observation([&script = script] { script.observer = nullptr; });
        }
        void checkForUpdates() override { ++script.checks; }
        FakeUpdaters& script;
    };
};

}  // namespace vexa::testing
