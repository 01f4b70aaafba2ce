// The X11 hot-key backend against a real X server: a virtual one, with this test program started
// again on it, since the backend needs Qt to run on its xcb platform. A second X client stands
// for other programs: it checks who holds which grab and types keys through the XTEST extension.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "Tests/Support/XvfbChild.h"
#include "Vexa/Platform/Qt/X11HotKeyBackend.h"

using namespace vexa;

namespace {

using vexa::testing::spinUntil;

constexpr char childVariable[] = "MERIDUNE_HOTKEY_CHILD";
constexpr HotKeyChord controlAltG{.letter = 'G', .control = true, .alt = true};
constexpr HotKeyID testID{fourCharCode("Test"), 7};
constexpr std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr std::uint16_t numLock = XCB_MOD_MASK_2;  // where the server's default map puts it
// Every combination of Caps Lock and Num Lock that a grab must cover.
constexpr std::uint16_t lockCombinations[] = {0, XCB_MOD_MASK_LOCK, numLock, XCB_MOD_MASK_LOCK | numLock};
constexpr std::uint32_t markerValue = 0x4d524b31;

/// Another X client on the same display.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        map_ = X11KeyboardMap::read(connection_).value_or(X11KeyboardMap{});
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    bool connected() const { return !xcb_connection_has_error(connection_); }
    xcb_keycode_t keycodeFor(std::uint32_t keysym) const { return map_.keycodeFor(keysym).value_or(0); }
    xcb_keycode_t g() const { return map_.keycodeForLetter('g').value_or(0); }

    /// Whether this client may grab the chord, that is, no other client holds it; a grab it
    /// gets is let go again at once.
    bool canGrab(xcb_keycode_t keycode, std::uint16_t modifiers) {
        if (!grab(keycode, modifiers)) return false;
        ungrab(keycode, modifiers);
        return true;
    }
    bool grab(xcb_keycode_t keycode, std::uint16_t modifiers) {
        auto cookie =
            xcb_grab_key_checked(connection_, 0, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }
    /// Returns once the server has let go, so the application's next grab cannot overtake it.
    void ungrab(xcb_keycode_t keycode, std::uint16_t modifiers) {
        std::free(xcb_request_check(connection_, xcb_ungrab_key_checked(connection_, keycode, root_, modifiers)));
    }

    /// Presses and releases Control, Alt and G as a person would.
    void typeControlAltG() {
        const xcb_keycode_t control = keycodeFor(0xffe3);  // Control_L
        const xcb_keycode_t alt = keycodeFor(0xffe9);      // Alt_L
        for (auto [type, key] :
             {std::pair{XCB_KEY_PRESS, control}, std::pair{XCB_KEY_PRESS, alt}, std::pair{XCB_KEY_PRESS, g()},
              std::pair{XCB_KEY_RELEASE, g()}, std::pair{XCB_KEY_RELEASE, alt}, std::pair{XCB_KEY_RELEASE, control}}) {
            xcb_test_fake_input(connection_, std::uint8_t(type), key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(connection_);
    }

    /// A message to `window` that the server queues after everything this client caused
    /// before, so once it arrives every earlier key event has arrived too.
    void sendMarker(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = XCB_ATOM_INTEGER;
        message.data.data32[0] = markerValue;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    X11KeyboardMap map_;
};

/// Notes the marker messages that reach the application.
class MarkerWatch final : public QAbstractNativeEventFilter {
public:
    MarkerWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->data.data32[0] != markerValue) return false;
        ++markers;
        return true;
    }
    int markers = 0;
};

/// Types Control-Alt-G on the other client and waits until everything it caused has arrived.
void typeAndSettle(OtherClient& other, MarkerWatch& watch, const QWindow& window) {
    const int before = watch.markers;
    other.typeControlAltG();
    other.sendMarker(xcb_window_t(window.winId()));
    ASSERT_TRUE(spinUntil([&] { return watch.markers > before; }, 10000)) << "the marker never arrived";
}

void grabsDeliversOnceAndUngrabs() {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    OtherClient other;
    ASSERT_TRUE(other.connected());
    ASSERT_NE(other.g(), 0);
    QWindow window;
    window.create();
    MarkerWatch watch;

    X11HotKeyBackend backend;
    std::vector<HotKeyEvent> heard;
    ASSERT_TRUE(backend.installHandler([&](const HotKeyEvent& event) {
        heard.push_back(event);
        return HotKeyHandling::handled;
    }));
    const auto hotKey = backend.registerHotKey(controlAltG, testID);
    ASSERT_TRUE(hotKey);

    // Held under every Lock and NumLock combination, and only there.
    for (std::uint16_t locks : lockCombinations) {
        EXPECT_FALSE(other.canGrab(other.g(), controlAlt | locks)) << "locks " << locks;
    }
    EXPECT_TRUE(other.canGrab(other.g(), XCB_MOD_MASK_CONTROL));

    typeAndSettle(other, watch, window);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, testID);

    backend.unregisterHotKey(*hotKey);
    for (std::uint16_t locks : lockCombinations) {
        EXPECT_TRUE(other.canGrab(other.g(), controlAlt | locks)) << "locks " << locks;
    }
    typeAndSettle(other, watch, window);
    EXPECT_EQ(heard.size(), 1u);
}

void heldGrabFailsAndLeavesNothingBehind() {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    X11HotKeyBackend backend;
    ASSERT_TRUE(backend.installHandler([](const HotKeyEvent&) { return HotKeyHandling::handled; }));

    // Another program holds the chord with Num Lock on only.
    ASSERT_TRUE(other.grab(other.g(), controlAlt | numLock));
    EXPECT_FALSE(backend.registerHotKey(controlAltG, testID));
    for (std::uint16_t locks :
         {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), std::uint16_t(XCB_MOD_MASK_LOCK | numLock)}) {
        EXPECT_TRUE(other.canGrab(other.g(), controlAlt | locks)) << "a grab was left behind, locks " << locks;
    }

    // Once it lets go, registering works.
    other.ungrab(other.g(), controlAlt | numLock);
    EXPECT_TRUE(backend.registerHotKey(controlAltG, testID));
}

/// Runs `body` in a copy of this program on a fresh virtual X server; skipped without Xvfb.
void underXvfb(const char* testName, void (*body)()) {
    vexa::testing::underXvfb(testName, body, childVariable, "320x240x24", {}, 60000);
}

}  // namespace

TEST(X11HotKeyBackend, GrabsTheChordDeliversOnePressAndUngrabsOnUnregister) {
    underXvfb("X11HotKeyBackend.GrabsTheChordDeliversOnePressAndUngrabsOnUnregister", grabsDeliversOnceAndUngrabs);
}

TEST(X11HotKeyBackend, AGrabHeldElsewhereFailsTheRegistrationAndUndoesTheOthers) {
    underXvfb("X11HotKeyBackend.AGrabHeldElsewhereFailsTheRegistrationAndUndoesTheOthers",
              heldGrabFailsAndLeavesNothingBehind);
}

TEST(X11HotKeyBackend, WithoutAnX11DisplayEverythingFails) {
    // This program runs on the offscreen platform unless it is the copy on the virtual server.
    if (QGuiApplication::platformName() == "xcb") GTEST_SKIP() << "runs on an X11 display";
    X11HotKeyBackend backend;
    EXPECT_FALSE(backend.installHandler([](const HotKeyEvent&) { return HotKeyHandling::handled; }));
    EXPECT_FALSE(backend.registerHotKey(controlAltG, testID));
}

TEST(X11KeyboardMap, FindsTheKeyThatProducesALetterInTheCurrentLayout) {
    constexpr std::uint32_t Cyrillic_pe = 0x6d0, Cyrillic_PE = 0x6f0;
    struct Case {
        const char* layout;
        std::vector<std::uint32_t> keysyms;  // two keysyms per key from keycode 8 on
        std::optional<std::uint8_t> g;
    };
    const Case cases[] = {
        {"G on the third key", {'a', 'A', 'b', 'B', 'g', 'G'}, 10},
        {"a layout that moves G", {'g', 'G', 'i', 'I'}, 8},
        {"only the shifted column", {'x', 'G', 'y', 'Y'}, 8},
        {"unshifted beats shifted", {'x', 'G', 'g', 'Y'}, 9},
        {"no G anywhere", {'a', 'A', 'b', 'B'}, std::nullopt},
        {"an empty map", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const X11KeyboardMap map{.minKeycode = 8, .keysymsPerKeycode = 2, .keysyms = c.keysyms};
        EXPECT_EQ(map.keycodeForLetter('G'), c.g);
        EXPECT_EQ(map.keycodeForLetter('g'), c.g);
    }

    // A second group: Latin letters behind a Cyrillic first group are still found, but a key
    // that gives G in the first group wins over one that gives it in the second.
    const X11KeyboardMap russianAndUS{
        .minKeycode = 8, .keysymsPerKeycode = 4, .keysyms = {Cyrillic_pe, Cyrillic_PE, 'g', 'G', 'q', 'Q', 'q', 'Q'}};
    EXPECT_EQ(russianAndUS.keycodeForLetter('G'), 8);
    const X11KeyboardMap bothGroups{
        .minKeycode = 8, .keysymsPerKeycode = 4, .keysyms = {'x', 'X', 'g', 'G', 'g', 'G', 'g', 'G'}};
    EXPECT_EQ(bothGroups.keycodeForLetter('G'), 9);
}
