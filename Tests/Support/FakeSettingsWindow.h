#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Vexa/Platform/SettingsWindow.h"

namespace vexa::testing {

/// A settings window whose visibility a test sets and whose events a test raises; it counts who
/// observes each event.
class FakeSettingsWindow final : public SettingsWindow {
public:
    bool visible = false;

    bool isVisible() const override { return visible; }
    Observation observe(Event event, std::function<void()> handler) override {
        const int id = state_->nextID++;
        state_->handlers[event].emplace(id, std::move(handler));
        return Observation([weak = std::weak_ptr<State>(state_), event, id] {
            if (auto state = weak.lock()) state->handlers[event].erase(id);
        });
    }

    /// Tells the observers of the event, as the window would.
    void raise(Event event) {
        auto handlers = state_->handlers[event];
        for (auto& [id, handler] : handlers) handler();
    }
    /// How many observations of the event are in force.
    std::size_t observers(Event event) const {
        auto found = state_->handlers.find(event);
        return found == state_->handlers.end() ? 0 : found->second.size();
    }
    std::size_t observers() const {
        std::size_t count = 0;
        for (const auto& [event, handlers] : state_->handlers) count += handlers.size();
        return count;
    }

private:
    struct State {
        std::map<Event, std::map<int, std::function<void()>>> handlers;
        int nextID = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vexa::testing
