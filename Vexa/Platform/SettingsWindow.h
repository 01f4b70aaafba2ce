#pragma once

#include <functional>

#include "Vexa/Platform/Observation.h"

namespace vexa {

/// The settings window as its model sees it: whether it is on screen, and the moments it gains or
/// loses the keyboard focus, is minimised or restored, and closes. The window itself is held
/// weakly: once it is gone the adapter reports it hidden and raises nothing. Main thread only.
class SettingsWindow {
public:
    enum class Event {
        becameKey,
        resignedKey,
        deminiaturized,
        miniaturized,
        willClose,
    };

    virtual ~SettingsWindow() = default;

    /// On screen now (shown and not minimised).
    virtual bool isVisible() const = 0;

    /// Calls the handler on the main thread each time the window raises the event, until the
    /// returned observation ends. Ending it after the adapter is gone is harmless.
    [[nodiscard]] virtual Observation observe(Event event, std::function<void()> handler) = 0;
};

}  // namespace vexa
