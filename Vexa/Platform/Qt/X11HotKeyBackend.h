#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "Vexa/Platform/HotKeyBackend.h"

namespace vexa {

/// The keyboard map as the X server reports it: `keysymsPerKeycode` keysyms for every keycode
/// from `minKeycode` on, by column (first group unshifted, shifted, then the later groups).
struct X11KeyboardMap {
    std::uint8_t minKeycode = 8;
    std::uint8_t keysymsPerKeycode = 0;
    std::vector<std::uint32_t> keysyms;

    /// The key that produces `keysym`: the earliest column wins, so a key that gives it in the
    /// first group unshifted is chosen over one that gives it shifted or in a later group; among
    /// equals, the lowest keycode. None when no key produces it.
    std::optional<std::uint8_t> keycodeFor(std::uint32_t keysym) const;
    /// The same for a Latin letter, in lower or upper case.
    std::optional<std::uint8_t> keycodeForLetter(char letter) const;
    bool produces(std::uint8_t keycode, std::uint32_t keysym) const;

    static std::optional<X11KeyboardMap> read(xcb_connection_t* connection);
};

/// Global hot keys as passive key grabs on the X11 root windows of the application's own
/// display connection, heard through Qt's native event filter. The chord's letter is looked up
/// in the keyboard map, so it follows the user's layout, and it is grabbed under every
/// combination of Caps Lock and Num Lock, which would otherwise stop the chord from matching.
///
/// Without an X11 connection (a Wayland session, no display, no GUI application) installing a
/// handler and registering a hot key fail, so the shortcut shows as unavailable.
class X11HotKeyBackend final : public HotKeyBackend, private QAbstractNativeEventFilter {
public:
    X11HotKeyBackend() = default;
    ~X11HotKeyBackend() override;
    X11HotKeyBackend(const X11HotKeyBackend&) = delete;
    X11HotKeyBackend& operator=(const X11HotKeyBackend&) = delete;

    std::optional<HotKeyHandlerRef> installHandler(HotKeyHandler handler) override;
    void removeHandler(HotKeyHandlerRef handler) override;
    std::optional<HotKeyRef> registerHotKey(HotKeyChord chord, HotKeyID id) override;
    void unregisterHotKey(HotKeyRef hotKey) override;

private:
    struct Grab {
        xcb_window_t root = 0;
        std::uint16_t modifiers = 0;
    };
    struct Registration {
        HotKeyID id;
        xcb_keycode_t keycode = 0;
        std::uint16_t modifiers = 0;     // the chord's own
        std::uint16_t ignoredLocks = 0;  // Caps Lock and Num Lock
        std::vector<Grab> grabs;
    };

    static void ungrab(xcb_connection_t* connection, const Registration& registration);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool dispatch(const HotKeyEvent& event);

    std::map<HotKeyHandlerRef, HotKeyHandler> handlers_;
    std::map<HotKeyRef, Registration> registrations_;
    std::uint64_t next_ = 0;
    bool filtering_ = false;
};

}  // namespace vexa
