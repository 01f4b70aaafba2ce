#pragma once

#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

/// Queues work onto the thread of the running QCoreApplication.
class QtMainPoster final : public MainPoster {
public:
    void post(std::function<void()> task) override;
};

}  // namespace vexa
