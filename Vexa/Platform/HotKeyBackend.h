#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vexa {

/// Tells the handlers which registered hot key a press belongs to: a four-character signature
/// naming the component that registered it and a number within that component.
struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t number = 0;
    bool operator==(const HotKeyID&) const = default;
};

/// Packs a four-character code, first character in the high byte.
constexpr std::uint32_t fourCharCode(std::string_view code) {
    std::uint32_t value = 0;
    for (char c : code.substr(0, 4)) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

/// A system-wide key chord: the key that produces a Latin letter in the current keyboard layout,
/// pressed with the given modifiers held (Option on a Mac keyboard is Alt).
struct HotKeyChord {
    char letter = 'A';  // 'A' to 'Z'
    bool control = false;
    bool alt = false;
    bool operator==(const HotKeyChord&) const = default;
};

/// One press as the backend hands it to the installed handlers. `id` is absent when the press
/// carries no identifier that could be read.
struct HotKeyEvent {
    std::optional<HotKeyID> id;
};

/// A handler's answer: `notHandled` passes the press on to the next handler.
enum class HotKeyHandling { handled, notHandled };

using HotKeyHandler = std::function<HotKeyHandling(const HotKeyEvent&)>;

enum class HotKeyHandlerRef : std::uint64_t {};
enum class HotKeyRef : std::uint64_t {};

/// Global hot keys of the desktop session. Handlers hear the presses of every hot key registered
/// through the backend, the most recently installed first, until one handles the press. Used on
/// the main thread only; presses arrive there too.
///
/// Installing a handler and registering a hot key fail (none) when the session offers no global
/// shortcuts to this process (no X11 display, a Wayland session) or when another client already
/// holds the chord.
class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;

    virtual std::optional<HotKeyHandlerRef> installHandler(HotKeyHandler handler) = 0;
    /// Removing a handler that is not installed does nothing.
    virtual void removeHandler(HotKeyHandlerRef handler) = 0;

    /// Either the whole chord is registered or nothing is.
    virtual std::optional<HotKeyRef> registerHotKey(HotKeyChord chord, HotKeyID id) = 0;
    /// Unregistering a hot key that is not registered does nothing.
    virtual void unregisterHotKey(HotKeyRef hotKey) = 0;
};

}  // namespace vexa
