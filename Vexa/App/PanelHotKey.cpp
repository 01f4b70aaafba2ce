/*
 * Switches one global shortcut on and off at the backend and runs the action when its press
 * arrives; hotKey_ alone decides whether it counts as on.
 */
#include "Vexa/App/PanelHotKey.h"

#include <utility>

namespace vexa {

PanelHotKey::PanelHotKey(HotKeyBackend& backend, std::function<void()> action)
    : backend_(backend), action_(std::move(action)) {}

PanelHotKey::~PanelHotKey() { disable(); }

bool PanelHotKey::setEnabled(bool enabled) {
    if (!enabled) {
        disable();
        return true;
    }
    if (hotKey_) return true;
    // The handler goes in first, so that no press of the registered chord can arrive without one.
    handler_ = backend_.installHandler([this](const HotKeyEvent& event) { return handle(event); });
    if (!handler_) return false;
    hotKey_ = backend_.registerHotKey(chord, id);
    if (hotKey_) return true;
    // Takes the handler out again; hotKey_ is still empty, so nothing is unregistered.
    disable();
    return false;
}

HotKeyHandling PanelHotKey::handling(const HotKeyEvent& event) {
    return event.id == id ? HotKeyHandling::handled : HotKeyHandling::notHandled;
}

HotKeyHandling PanelHotKey::handle(const HotKeyEvent& event) {
    const HotKeyHandling result = handling(event);
    if (result == HotKeyHandling::handled && action_) action_();
    return result;
}

void PanelHotKey::disable() {
    // Emptying the member makes a repeated call, such as the destructor's after setEnabled(false),
    // do nothing.
    if (auto hotKey = std::exchange(hotKey_, std::nullopt)) backend_.unregisterHotKey(*hotKey);
    if (auto handler = std::exchange(handler_, std::nullopt)) backend_.removeHandler(*handler);
}

}  // namespace vexa
