#pragma once

#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

/// The main thread of the running QCoreApplication as a serial queue, with Qt's precise timers for
/// delayed and repeating work. Tasks may be queued from any thread; they run on the main thread.
class QtMainQueue final : public SerialQueue {
public:
    void post(Task task) override;
    void postAfter(double seconds, Task task) override;
    std::unique_ptr<RepeatingTimer> repeat(double period, double leeway, Task task) override;
};

}  // namespace vexa
