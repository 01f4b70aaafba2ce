#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Vexa/Platform/Observation.h"

namespace vexa {

/// The observers of an observable model: each `observe` returns an `Observation` that ends it.
/// An observer may end its own or another observation, or add one, while being told; an observer
/// added during `notify` is first told at the next change. Main thread only.
class ObserverList {
public:
    using Observer = std::function<void()>;

    ObserverList() : state_(std::make_shared<State>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    /// Starts an observation. It ends when the returned token is dropped or cancelled, and is
    /// harmless to end after the list itself is gone.
    [[nodiscard]] Observation observe(Observer observer) {
        const auto id = state_->nextID++;
        state_->entries.push_back({id, std::make_shared<Observer>(std::move(observer))});
        return Observation([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) std::erase_if(state->entries, [id](const Entry& e) { return e.id == id; });
        });
    }

    /// Tells every current observer, in the order they started observing.
    void notify() const {
        // A copy, so observers may change the list; each is checked again before it is called.
        const auto snapshot = state_->entries;
        for (const auto& entry : snapshot) {
            if (isObserving(entry.id)) (*entry.observer)();
        }
    }

    bool empty() const { return state_->entries.empty(); }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Observer> observer;
    };
    struct State {
        std::vector<Entry> entries;
        std::uint64_t nextID = 1;
    };

    bool isObserving(std::uint64_t id) const {
        for (const auto& e : state_->entries)
            if (e.id == id) return true;
        return false;
    }

    std::shared_ptr<State> state_;
};

}  // namespace vexa
