#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace vexa {

/// "Call back only while the owner lives": an object keeps a `Lifetime` member and hands out
/// callbacks wrapped by `guard`. Once the owner (and with it the lifetime) is destroyed, or after
/// `end()`, a guarded callback does nothing and, where it returns a value, returns the fallback.
///
/// Declare the `Lifetime` last among the members, so it ends before the rest is torn down.
class Lifetime {
public:
    Lifetime() : token_(std::make_shared<char>()) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    /// Ends the lifetime early: every guarded callback turns inert from now on.
    void end() { token_.reset(); }
    bool ended() const { return token_ == nullptr; }

    /// Wraps a callback that returns nothing.
    template <class F>
    auto guard(F fn) const {
        return [weak = weak(), fn = std::move(fn)](auto&&... args) mutable {
            if (weak.lock()) fn(std::forward<decltype(args)>(args)...);
        };
    }

    /// Wraps a callback that returns a value, answering `fallback` once the owner is gone.
    template <class R, class F>
    auto guard(F fn, R fallback) const {
        return [weak = weak(), fn = std::move(fn), fallback = std::move(fallback)](auto&&... args) mutable -> R {
            if (weak.lock()) return fn(std::forward<decltype(args)>(args)...);
            return fallback;
        };
    }

    /// The token itself, for a holder that must test liveness at several points.
    std::weak_ptr<void> weak() const { return token_; }

private:
    std::shared_ptr<char> token_;
};

}  // namespace vexa
