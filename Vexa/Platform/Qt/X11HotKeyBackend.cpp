/*
 * Turns chords into passive key grabs on the root windows and passes matching key presses to the
 * installed handlers. registerHotKey finds the letter's keycode in a freshly read keyboard map and
 * grabs it under the lock variants, keeping either the full set of grabs or none. Presses come in
 * through nativeEventFilter, which is hooked up by the first installHandler call, are matched
 * against registrations_ and go on to dispatch. Handlers and hot keys take their refs from one
 * rising counter. The connection belongs to Qt, so it is looked up for each operation and not
 * closed here.
 */
#include "Vexa/Platform/Qt/X11HotKeyBackend.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vexa {

namespace {

constexpr std::uint32_t numLockKeysym = 0xff7f;

// xcb allocates replies and errors with malloc and leaves them to the caller, hence free as the
// deleter. A null pointer is held without calling it.
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

/// The application's own X11 connection; none unless Qt runs on the xcb platform.
xcb_connection_t* applicationConnection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return nullptr;
    xcb_connection_t* connection = x11->connection();
    // An xcb connection does not recover from an error, so a broken one counts as none.
    if (!connection || xcb_connection_has_error(connection)) return nullptr;
    return connection;
}

// There is one root per X screen, and a grab on a root covers that screen alone.
std::vector<xcb_window_t> roots(xcb_connection_t* connection) {
    std::vector<xcb_window_t> found;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0; xcb_screen_next(&it)) {
        found.push_back(it.data->root);
    }
    return found;
}

/// The modifier bit that Num Lock sets, or 0 when no modifier carries it.
std::uint16_t numLockMask(xcb_connection_t* connection, const X11KeyboardMap& map) {
    // The reply is a flat table of eight rows, one per modifier, with 0 in unused slots. With 4
    // keycodes per modifier, slots 16 to 19 belong to modifier 4, whose bit is 0x10.
    auto reply = owned(xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!reply) return 0;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode != 0 && map.produces(keycode, numLockKeysym)) return std::uint16_t(1u << modifier);
        }
    }
    return 0;
}

/// The first key, column by column, whose keysym in that column passes `matches`.
template <class Matches>
std::optional<std::uint8_t> firstKey(const X11KeyboardMap& map, Matches matches) {
    // Guards the division below when the map is empty.
    if (map.keysymsPerKeycode == 0) return std::nullopt;
    const std::size_t keys = map.keysyms.size() / map.keysymsPerKeycode;
    // Columns are the outer loop so that a key giving the symbol unshifted beats a lower keycode
    // that needs Shift.
    for (std::size_t column = 0; column < map.keysymsPerKeycode; ++column) {
        for (std::size_t key = 0; key < keys && map.minKeycode + key <= 255; ++key) {
            if (matches(map.keysyms[key * map.keysymsPerKeycode + column])) return std::uint8_t(map.minKeycode + key);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> X11KeyboardMap::keycodeFor(std::uint32_t keysym) const {
    return firstKey(*this, [&](std::uint32_t sym) { return sym == keysym; });
}

std::optional<std::uint8_t> X11KeyboardMap::keycodeForLetter(char letter) const {
    // The case bit works for letters alone, so other characters stop here. 'K' is 0x4b and 'k' is
    // 0x6b, differing in 0x20.
    if (!(letter >= 'A' && letter <= 'Z') && !(letter >= 'a' && letter <= 'z')) return std::nullopt;
    // Latin letters' keysyms are their ASCII codes.
    const std::uint32_t upper = std::uint32_t(letter & ~0x20);
    const std::uint32_t lower = std::uint32_t(letter | 0x20);
    return firstKey(*this, [&](std::uint32_t sym) { return sym == lower || sym == upper; });
}

bool X11KeyboardMap::produces(std::uint8_t keycode, std::uint32_t keysym) const {
    if (keycode < minKeycode || keysymsPerKeycode == 0) return false;
    // Each keycode owns a run of keysyms: with minKeycode 8 and 7 per keycode, keycode 77 starts
    // at 69 * 7 = 483.
    const std::size_t first = std::size_t(keycode - minKeycode) * keysymsPerKeycode;
    if (first + keysymsPerKeycode > keysyms.size()) return false;
    for (std::size_t i = 0; i < keysymsPerKeycode; ++i) {
        if (keysyms[first + i] == keysym) return true;
    }
    return false;
}

std::optional<X11KeyboardMap> X11KeyboardMap::read(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Both ends are included: keycodes 8 to 255 make 248, which still fits the request's 8-bit
    // count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto reply = owned(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!reply) return std::nullopt;
    X11KeyboardMap map;
    map.minKeycode = setup->min_keycode;
    map.keysymsPerKeycode = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    // Copied, because the reply is freed when this function returns.
    map.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    return map;
}

X11HotKeyBackend::~X11HotKeyBackend() {
    xcb_connection_t* connection = applicationConnection();
    // With the connection gone there is nothing to release: the X server drops a client's grabs
    // when it disconnects. The base class destructor takes the event filter out of Qt.
    if (!connection) return;
    for (const auto& [ref, registration] : registrations_) ungrab(connection, registration);
}

void X11HotKeyBackend::ungrab(xcb_connection_t* connection, const Registration& registration) {
    // Waiting for the answers means the keys are free for other programs once this returns;
    // an error (none is expected) is dropped here rather than logged by Qt.
    std::vector<xcb_void_cookie_t> cookies;
    // Sends the whole batch before the first wait, so the round trips are not paid grab by grab.
    // Keycode, root and modifiers must be the ones that were grabbed.
    for (const Grab& grab : registration.grabs) {
        cookies.push_back(xcb_ungrab_key_checked(connection, registration.keycode, grab.root, grab.modifiers));
    }
    for (auto cookie : cookies) owned(xcb_request_check(connection, cookie));
}

std::optional<HotKeyHandlerRef> X11HotKeyBackend::installHandler(HotKeyHandler handler) {
    if (!applicationConnection()) return std::nullopt;
    // One filter serves all handlers and stays in place after removeHandler; with no handlers
    // left, dispatch returns false.
    if (!filtering_) {
        qGuiApp->installNativeEventFilter(this);
        filtering_ = true;
    }
    // Refs start at 1 and rise, which dispatch uses to tell newer handlers from older ones.
    const auto ref = HotKeyHandlerRef{++next_};
    handlers_[ref] = std::move(handler);
    return ref;
}

void X11HotKeyBackend::removeHandler(HotKeyHandlerRef handler) { handlers_.erase(handler); }

std::optional<HotKeyRef> X11HotKeyBackend::registerHotKey(HotKeyChord chord, HotKeyID id) {
    xcb_connection_t* connection = applicationConnection();
    if (!connection) return std::nullopt;
    const auto map = X11KeyboardMap::read(connection);
    if (!map) return std::nullopt;
    const auto keycode = map->keycodeForLetter(chord.letter);
    if (!keycode) return std::nullopt;

    Registration registration;
    registration.id = id;
    registration.keycode = *keycode;
    // Alt is the first modifier on every common keyboard map.
    registration.modifiers =
        std::uint16_t((chord.control ? XCB_MOD_MASK_CONTROL : 0) | (chord.alt ? XCB_MOD_MASK_1 : 0));
    const std::uint16_t numLock = numLockMask(connection, *map);
    registration.ignoredLocks = std::uint16_t(XCB_MOD_MASK_LOCK | numLock);
    // X compares the modifier state exactly, so each lock state needs its own grab. Control+Alt is
    // 0x0c; with Caps Lock 0x02 and Num Lock 0x10 the variants are 0x0c, 0x0e, 0x1c and 0x1e.
    std::vector<std::uint16_t> variants = {registration.modifiers,
                                           std::uint16_t(registration.modifiers | XCB_MOD_MASK_LOCK)};
    // Without a Num Lock bit, or with one the chord already contains, these two would repeat the
    // grabs above.
    if (numLock != 0 && (registration.modifiers & numLock) == 0) {
        variants.push_back(std::uint16_t(registration.modifiers | numLock));
        variants.push_back(std::uint16_t(registration.modifiers | numLock | XCB_MOD_MASK_LOCK));
    }

    // All requests first, then one wait for their answers; a grab another client holds fails
    // with an access error, and then none of this chord's grabs may stay behind.
    std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
    for (xcb_window_t root : roots(connection)) {
        for (std::uint16_t modifiers : variants) {
            // The 0 is owner_events: presses are then reported against the root window, which
            // nativeEventFilter compares with the grab's root. The async modes keep keyboard and
            // pointer events flowing during the grab.
            requests.push_back(
                {Grab{root, modifiers}, xcb_grab_key_checked(connection, 0, root, modifiers, registration.keycode,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    bool failed = false;
    for (const auto& [grab, cookie] : requests) {
        // A null result means the grab was granted. The loop goes on after a failure so that each
        // granted grab is recorded and can be undone.
        if (auto error = owned(xcb_request_check(connection, cookie))) {
            failed = true;
        } else {
            registration.grabs.push_back(grab);
        }
    }
    if (failed) {
        ungrab(connection, registration);
        return std::nullopt;
    }
    const auto ref = HotKeyRef{++next_};
    registrations_[ref] = std::move(registration);
    return ref;
}

void X11HotKeyBackend::unregisterHotKey(HotKeyRef hotKey) {
    auto found = registrations_.find(hotKey);
    if (found == registrations_.end()) return;
    // Moved out before the erase, since ungrab still needs the keycode and grabs. The entry goes
    // even when there is no connection.
    const Registration registration = std::move(found->second);
    registrations_.erase(found);
    if (xcb_connection_t* connection = applicationConnection()) ungrab(connection, registration);
}

// Returning true ends Qt's handling of the event; false lets it through. The press is consumed
// only if a handler reports it handled.
bool X11HotKeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of the type marks events sent by another client, so it is masked off before
    // comparing.
    if ((generic->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    for (const auto& [ref, registration] : registrations_) {
        if (press->detail != registration.keycode) continue;
        // The core modifier bits only: XKB puts the layout group above them.
        const std::uint16_t held = std::uint16_t(press->state & 0xff & ~registration.ignoredLocks);
        // The match is exact once the locks are removed: 0x1c without 0x12 leaves 0x0c, while an
        // extra Shift makes the press fail.
        if (held != registration.modifiers) continue;
        bool onRoot = false;
        for (const Grab& grab : registration.grabs) onRoot = onRoot || grab.root == press->event;
        if (!onRoot) continue;
        // Leaves the loop at once, so a handler that changes registrations_ cannot upset the
        // iteration.
        return dispatch(HotKeyEvent{registration.id});
    }
    return false;
}

bool X11HotKeyBackend::dispatch(const HotKeyEvent& event) {
    // Newest first; a handler may remove others (or itself) while the press is handed round.
    std::vector<HotKeyHandlerRef> order;
    // The map runs from the lowest ref up and each goes in at the front, so 1, 3, 4 become 4, 3,
    // 1. A handler installed during dispatch first hears the next press.
    for (const auto& [ref, handler] : handlers_) order.insert(order.begin(), ref);
    for (HotKeyHandlerRef ref : order) {
        // Looked up again because an earlier handler may have removed this one.
        auto found = handlers_.find(ref);
        if (found == handlers_.end()) continue;
        // The copy keeps the callable alive while it runs, even if it removes itself.
        HotKeyHandler handler = found->second;
        if (handler(event) == HotKeyHandling::handled) return true;
    }
    return false;
}

}  // namespace vexa
