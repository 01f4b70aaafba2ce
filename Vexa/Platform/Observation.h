/*
 * Ties a cancel function to the lifetime of a move-only token, so that one token at a time is
 * responsible for running it.
 */
#pragma once

#include <functional>
#include <utility>

namespace vexa {

/// Keeps an observation alive; dropping it (or calling cancel) stops the observation.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Observation() { cancel(); }
    // A moved-from std::function has an unspecified value, so the source is set to null
    // explicitly.
    Observation(Observation&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    void cancel() {
        // Emptied before the call, so a callback that cancels again finds nothing to run.
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }

private:
    std::function<void()> cancel_;
};

}  // namespace vexa
