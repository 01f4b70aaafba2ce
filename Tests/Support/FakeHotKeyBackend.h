#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/Platform/HotKeyBackend.h"

namespace vexa::testing {

/// Keeps handlers and registrations in maps, fails on request, logs every call and lets a test
/// press a hot key.
class FakeHotKeyBackend final : public HotKeyBackend {
public:
    std::optional<HotKeyHandlerRef> installHandler(HotKeyHandler handler) override {
        log.push_back("install");
        if (failInstall) return std::nullopt;
        auto ref = HotKeyHandlerRef{++next_};
        handlers[ref] = std::move(handler);
        return ref;
    }
    void removeHandler(HotKeyHandlerRef handler) override {
        log.push_back("remove");
        handlers.erase(handler);
    }
    std::optional<HotKeyRef> registerHotKey(HotKeyChord chord, HotKeyID id) override {
        log.push_back("register");
        if (failRegister) return std::nullopt;
        auto ref = HotKeyRef{++next_};
        hotKeys[ref] = {chord, id};
        return ref;
    }
    void unregisterHotKey(HotKeyRef hotKey) override {
        log.push_back("unregister");
        hotKeys.erase(hotKey);
    }

    /// Hands `event` to the handlers, newest first, as the real backends do; the answer of the
    /// handler that took it, else `notHandled`. A handler removed by an earlier one is skipped.
    HotKeyHandling press(const HotKeyEvent& event) {
        std::vector<HotKeyHandlerRef> order;
        for (const auto& [ref, handler] : handlers) order.insert(order.begin(), ref);
        for (auto ref : order) {
            auto found = handlers.find(ref);
            if (found == handlers.end()) continue;
            auto handler = found->second;
            if (handler(event) == HotKeyHandling::handled) return HotKeyHandling::handled;
        }
        return HotKeyHandling::notHandled;
    }
    /// A press of a registered hot key, carrying its identifier.
    HotKeyHandling press(HotKeyRef hotKey) { return press(HotKeyEvent{hotKeys.at(hotKey).id}); }

    struct Registration {
        HotKeyChord chord;
        HotKeyID id;
    };

    bool failInstall = false;
    bool failRegister = false;
    std::map<HotKeyHandlerRef, HotKeyHandler> handlers;
    std::map<HotKeyRef, Registration> hotKeys;
    std::vector<std::string> log;

private:
    std::uint64_t next_ = 0;
};

}  // namespace vexa::testing
