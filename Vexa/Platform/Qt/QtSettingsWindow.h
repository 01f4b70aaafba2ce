#pragma once

#include <array>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/SettingsWindow.h"

namespace vexa {

/// A top-level QWidget as the settings model's window: activation and deactivation are the key
/// changes, entering and leaving the minimised state are minimising and restoring, and a close
/// event or the window's destruction is its closing. An event filter watches the window, which is
/// held weakly: once it is gone the adapter reports it hidden. Main thread only.
class QtSettingsWindow final : public SettingsWindow {
public:
    explicit QtSettingsWindow(QWidget* window);
    /// Whoever still follows the window hears it close: nothing can be heard from it afterwards.
    ~QtSettingsWindow() override;

    QtSettingsWindow(const QtSettingsWindow&) = delete;
    QtSettingsWindow& operator=(const QtSettingsWindow&) = delete;

    bool isVisible() const override;
    Observation observe(Event event, std::function<void()> handler) override;

    /// The window, or null once it is gone.
    QWidget* widget() const { return window_; }

private:
    class Filter;

    void raise(Event event);

    QPointer<QWidget> window_;
    std::array<ObserverList, 5> observers_;
    std::unique_ptr<Filter> filter_;
    bool closed_ = false;
};

}  // namespace vexa
