#pragma once

#include <mutex>

namespace vexa {

/// Set when the network configuration changed; shared between the network sampler and the
/// change notices of its source.
class InterfaceInvalidation {
public:
    void markDirty() {
        std::lock_guard guard(lock_);
        dirty_ = true;
    }
    /// Whether it was dirty, leaving it clean.
    bool takeDirty() {
        std::lock_guard guard(lock_);
        bool was = dirty_;
        dirty_ = false;
        return was;
    }

private:
    std::mutex lock_;
    bool dirty_ = false;
};

}  // namespace vexa
