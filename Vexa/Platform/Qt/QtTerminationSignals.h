#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vexa {

/// Turns SIGTERM and SIGINT into a call on the main thread: the signal handler only writes a byte
/// to a pipe, and a socket notifier on the pipe's other end runs `terminate` from the event loop,
/// where shutting down is safe. The previous handlers come back when this object goes.
class QtTerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit QtTerminationSignals(std::function<void()> terminate);
    ~QtTerminationSignals() override;

    /// Whether the handlers are in place (the pipe and both handlers could be set up).
    bool installed() const { return installed_; }

private:
    std::function<void()> terminate_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace vexa
