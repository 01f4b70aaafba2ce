/*
 * Exercises the hot key against a fake backend that logs each call as a word and holds the current
 * handlers and registrations. Enabling must install the event handler before registering the
 * chord. Disabling unregisters first and then removes the handler, and destruction leaves neither
 * behind. A press sent through the backend reaches the installed handler, which runs the action
 * for its own identifier and passes other events on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Tests/Support/FakeHotKeyBackend.h"
#include "Vexa/App/PanelHotKey.h"

using namespace vexa;
using vexa::testing::FakeHotKeyBackend;

namespace {

using Log = std::vector<std::string>;

// The hot key works on this backend and its action captures the fixture, so it is declared last:
// members are destroyed in reverse order, and its destructor can still reach the backend.
struct PanelHotKeyTest : ::testing::Test {
    FakeHotKeyBackend backend;
    int presses = 0;
    std::unique_ptr<PanelHotKey> hotKey = std::make_unique<PanelHotKey>(backend, [this] { ++presses; });
};

TEST_F(PanelHotKeyTest, StartsOffAndRegistersControlAltGOnceWhenEnabledTwice) {
    EXPECT_TRUE(backend.log.empty());

    EXPECT_TRUE(hotKey->setEnabled(true));
    // Enabling again reports success but must add nothing to the log.
    EXPECT_TRUE(hotKey->setEnabled(true));
    EXPECT_EQ(backend.log, (Log{"install", "register"}));
    ASSERT_EQ(backend.hotKeys.size(), 1u);
    const auto& registration = backend.hotKeys.begin()->second;
    EXPECT_EQ(registration.chord, (HotKeyChord{.letter = 'G', .control = true, .alt = true}));
    // One byte per letter, first letter highest: V 0x56, e 0x65, x 0x78, a 0x61.
    EXPECT_EQ(registration.id, (HotKeyID{0x56657861, 1}));  // "Vexa"

    EXPECT_EQ(backend.press(backend.hotKeys.begin()->first), HotKeyHandling::handled);
    EXPECT_EQ(presses, 1);
}

TEST_F(PanelHotKeyTest, DisablingUnregistersAndIsHarmlessWhenRepeated) {
    ASSERT_TRUE(hotKey->setEnabled(true));

    EXPECT_TRUE(hotKey->setEnabled(false));
    EXPECT_TRUE(hotKey->setEnabled(false));
    EXPECT_EQ(backend.log, (Log{"install", "register", "unregister", "remove"}));
    EXPECT_TRUE(backend.handlers.empty());
    EXPECT_TRUE(backend.hotKeys.empty());

    EXPECT_EQ(backend.press(HotKeyEvent{PanelHotKey::id}), HotKeyHandling::notHandled);
    EXPECT_EQ(presses, 0);
}

TEST_F(PanelHotKeyTest, FailedRegistrationRemovesTheHandlerAndALaterEnableTriesBothStepsAgain) {
    backend.failRegister = true;
    EXPECT_FALSE(hotKey->setEnabled(true));
    // No "unregister" here, because nothing was registered; only the handler has to be undone.
    EXPECT_EQ(backend.log, (Log{"install", "register", "remove"}));
    EXPECT_TRUE(backend.handlers.empty());

    backend.failRegister = false;
    backend.log.clear();
    EXPECT_TRUE(hotKey->setEnabled(true));
    EXPECT_EQ(backend.log, (Log{"install", "register"}));
}

TEST_F(PanelHotKeyTest, FailedHandlerInstallationRegistersNothing) {
    backend.failInstall = true;
    EXPECT_FALSE(hotKey->setEnabled(true));
    EXPECT_EQ(backend.log, (Log{"install"}));
    EXPECT_TRUE(backend.hotKeys.empty());
    // Turning a shortcut that never came on off still succeeds.
    EXPECT_TRUE(hotKey->setEnabled(false));
}

TEST_F(PanelHotKeyTest, DestroyingAnEnabledHotKeyUnregistersIt) {
    ASSERT_TRUE(hotKey->setEnabled(true));
    hotKey.reset();
    EXPECT_TRUE(backend.handlers.empty());
    EXPECT_TRUE(backend.hotKeys.empty());
}

TEST_F(PanelHotKeyTest, OnlyItsOwnIdentifierRunsTheActionOtherPressesPassOn) {
    // Another component's handler, installed earlier, sees what the panel hot key passes on.
    int passedOn = 0;
    // The newer handler is asked first: this one claims every press it sees, so the action could
    // not run if it came earlier.
    backend.installHandler([&](const HotKeyEvent&) {
        ++passedOn;
        return HotKeyHandling::handled;
    });
    ASSERT_TRUE(hotKey->setEnabled(true));

    struct Case {
        const char* what;
        HotKeyEvent event;
        HotKeyHandling expected;
    };
    const Case cases[] = {
        {"its own identifier", {HotKeyID{fourCharCode("Vexa"), 1}}, HotKeyHandling::handled},
        {"its signature with number 2", {HotKeyID{fourCharCode("Vexa"), 2}}, HotKeyHandling::notHandled},
        {"another signature with number 1", {HotKeyID{fourCharCode("Vexb"), 1}}, HotKeyHandling::notHandled},
        {"no identifier", {std::nullopt}, HotKeyHandling::notHandled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        presses = 0;
        passedOn = 0;
        // The decision is checked alone first, then through a real press with both handlers in
        // place.
        EXPECT_EQ(PanelHotKey::handling(c.event), c.expected);
        backend.press(c.event);
        const bool handled = c.expected == HotKeyHandling::handled;
        EXPECT_EQ(presses, handled ? 1 : 0);
        EXPECT_EQ(passedOn, handled ? 0 : 1);
    }
}

}  // namespace
