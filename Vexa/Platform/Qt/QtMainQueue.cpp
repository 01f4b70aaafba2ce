/*
 * Hands work to the application's thread through its event loop. Delayed and repeating work goes
 * through the same queued step, which creates the timer on that thread. A repeating task is tied
 * to its handle only by a shared flag, read before each run on a timeout.
 */
#include "Vexa/Platform/Qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace vexa {

namespace {

// Rounds up so that a wait is not cut short: 0.0015 s becomes 2 ms. NaN, infinity, zero and
// negative values give 0, and longer waits stop at 86,400 s.
std::chrono::milliseconds milliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(std::min(seconds, 86'400.0) * 1000)));
}

}  // namespace

void QtMainQueue::post(Task task) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return;  // shutting down: nothing may run any more
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(double seconds, Task task) {
    // Timers belong to the thread that starts them, so they are started on the main thread.
    post([delay = milliseconds(seconds), task = std::move(task)]() mutable {
        QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), std::move(task));
    });
}

std::unique_ptr<RepeatingTimer> QtMainQueue::repeat(double period, double leeway, Task task) {
    auto handle = std::make_unique<RepeatingTimer>();
    post([flag = handle->flag(), interval = milliseconds(period), leeway, task = std::move(task)] {
        // A flag set before this queued step runs means the task never runs at all.
        if (flag->load()) return;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setTimerType(leeway > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
        timer->setInterval(interval);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, flag, task] {
            if (flag->load()) {
                // The timer is still emitting its signal here, so it cannot be deleted on the
                // spot.
                timer->deleteLater();
                return;
            }
            task();
        });
        // The first run comes at once rather than after one interval.
        task();
        timer->start();
    });
    return handle;
}

}  // namespace vexa
