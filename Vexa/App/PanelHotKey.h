#pragma once

#include <functional>
#include <optional>

#include "Vexa/Platform/HotKeyBackend.h"

namespace vexa {

/// The global Control-Option-G shortcut that opens the first item's panel. Off until enabled;
/// the action runs on the main thread, once per press.
///
/// The backend calls back into this object while it is registered, so the destructor
/// unregisters; the backend must outlive the hot key.
class PanelHotKey {
public:
    /// The identifier under which the shortcut is registered and recognised.
    static constexpr HotKeyID id{fourCharCode("Vexa"), 1};
    static constexpr HotKeyChord chord{.letter = 'G', .control = true, .alt = true};

    PanelHotKey(HotKeyBackend& backend, std::function<void()> action);
    ~PanelHotKey();
    PanelHotKey(const PanelHotKey&) = delete;
    PanelHotKey& operator=(const PanelHotKey&) = delete;

    /// True when the shortcut is in the requested state afterwards; enabling an enabled hot key
    /// and disabling a disabled one succeed without change. A failed enable leaves nothing
    /// installed, so a later call tries again from the start.
    bool setEnabled(bool enabled);

    /// Whether a press is this shortcut's: only one carrying exactly `id`. Any other press
    /// (another component's hot key, or no readable identifier) passes on to other handlers.
    static HotKeyHandling handling(const HotKeyEvent& event);

private:
    HotKeyHandling handle(const HotKeyEvent& event);
    void disable();

    HotKeyBackend& backend_;
    const std::function<void()> action_;
    std::optional<HotKeyHandlerRef> handler_;
    std::optional<HotKeyRef> hotKey_;
};

}  // namespace vexa
