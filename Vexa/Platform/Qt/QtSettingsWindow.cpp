/*
 * Turns a widget's events into notifications for the observers of each window event. A filter on
 * the widget passes activation, minimising and closing to raise, which notes whether the latest
 * event was a closing and then notifies that event's list. The widget's destruction and this
 * object's destructor also raise a closing, the latter only if the last event raised was not one.
 */
#include "Vexa/Platform/Qt/QtSettingsWindow.h"

#include <QEvent>
#include <QWindowStateChangeEvent>

namespace vexa {

// Nested so that it can reach the owner's private raise and window_.
class QtSettingsWindow::Filter final : public QObject {
public:
    explicit Filter(QtSettingsWindow& owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != owner_.window_) return false;
        switch (event->type()) {
            case QEvent::WindowActivate: owner_.raise(Event::becameKey); break;
            case QEvent::WindowDeactivate: owner_.raise(Event::resignedKey); break;
            case QEvent::WindowStateChange: {
                // Maximising or going full screen changes the state too, so only a flip of the
                // minimised bit counts. Going from maximised to maximised and minimised gives was
                // false and is true, which raises miniaturized.
                const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
                const bool is = owner_.window_->windowState() & Qt::WindowMinimized;
                if (!was && is) owner_.raise(Event::miniaturized);
                if (was && !is) owner_.raise(Event::deminiaturized);
                break;
            }
            // The filter runs before the widget's own handler, so observers hear this before the
            // widget handles the close.
            case QEvent::Close: owner_.raise(Event::willClose); break;
            default: break;
        }
        // Only watched: the window handles every event as before.
        return false;
    }

private:
    QtSettingsWindow& owner_;
};

QtSettingsWindow::QtSettingsWindow(QWidget* window) : window_(window), filter_(std::make_unique<Filter>(*this)) {
    // A null window is accepted: nothing is watched and isVisible returns false.
    if (!window_) return;
    window_->installEventFilter(filter_.get());
    // A window destroyed without a close event has closed all the same.
    QObject::connect(window_, &QObject::destroyed, filter_.get(), [this] { raise(Event::willClose); });
}

QtSettingsWindow::~QtSettingsWindow() {
    if (window_) window_->removeEventFilter(filter_.get());
    // Raised in the destructor's body, while the observer lists still exist.
    if (!closed_) raise(Event::willClose);
}

bool QtSettingsWindow::isVisible() const {
    // Qt can count a minimised window as visible, so that state is tested separately.
    return window_ && window_->isVisible() && !(window_->windowState() & Qt::WindowMinimized);
}

Observation QtSettingsWindow::observe(Event event, std::function<void()> handler) {
    // The event's value is the list's index; at() throws for a value beyond the array.
    return observers_.at(static_cast<std::size_t>(event)).observe(std::move(handler));
}

void QtSettingsWindow::raise(Event event) {
    // A window that opens again after closing is heard again, so only the closing counts once.
    closed_ = event == Event::willClose;
    observers_.at(static_cast<std::size_t>(event)).notify();
}

}  // namespace vexa
