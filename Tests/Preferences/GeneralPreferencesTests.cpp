/*
 * Checks how the general preferences read their stored values, when a change is written, announced
 * to observers and passed to a callback, and how the login flags follow the system's login item
 * service. Fakes stand for the store and, in all but one test, for the service; they count writes
 * and record requests, so the tests can tell a stored change from one kept in memory. The settings
 * differ on purpose: theme and shortcut are written on every assignment, the interval only on
 * change, and the login state not at all.
 */
#include "Vexa/Preferences/GeneralPreferences.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/FakeLoginItemService.h"
#include "Tests/Support/RecordingLogSink.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/LinuxLoginItemService.h"

namespace vexa {
namespace {

using testing::FakeDefaults;
using testing::FakeLoginItemService;

const std::string themeKey(GeneralPreferences::themeKey);
const std::string intervalKey(GeneralPreferences::intervalKey);
const std::string shortcutKey(GeneralPreferences::shortcutKey);

// Built anew for each test. Preferences made in a test body refer to these members and are
// destroyed before them.
struct PreferencesTest : ::testing::Test {
    FakeDefaults defaults;
    FakeLoginItemService login;
};

// Counts the notifications of one preferences object.
struct NotificationCounter {
    // The callback holds `this`, so a counter must not be copied or moved. `count` is declared
    // first and is therefore set to 0 before the subscription starts.
    explicit NotificationCounter(GeneralPreferences& preferences)
        : observation(preferences.observe([this] { ++count; })) {}
    int count = 0;
    Observation observation;
};

TEST(SamplingInterval, OnlyOneTwoAndFiveAreIntervals) {
    EXPECT_EQ(allSamplingIntervals, (std::array{SamplingInterval::one, SamplingInterval::two, SamplingInterval::five}));
    // Each interval survives the way to its raw number and back.
    for (auto interval : allSamplingIntervals) EXPECT_EQ(samplingIntervalFromRaw(toRaw(interval)), interval);
    EXPECT_DOUBLE_EQ(seconds(SamplingInterval::five), 5.0);
    // Other numbers are refused, not moved to the nearest interval: 3 and 4 lie between two valid
    // ones and still give nothing.
    for (long long raw : {0LL, 3LL, 4LL, -1LL, 10LL}) EXPECT_EQ(samplingIntervalFromRaw(raw), std::nullopt) << raw;
    EXPECT_EQ(defaultSamplingInterval, SamplingInterval::two);
}

TEST_F(PreferencesTest, ReadsTheStoredSettingsWithTheirFallbacks) {
    struct Case {
        // An empty optional means that the key is not stored at all, which is normal and not
        // logged.
        std::optional<Defaults::Value> theme, interval, shortcut;
        VexaTheme expectedTheme;
        SamplingInterval expectedInterval;
        bool expectedShortcut;
        std::size_t told;  // stored values that cannot be used, each told once
    };
    using V = Defaults::Value;
    // Theme names must match exactly, so "Juniper" falls back to cobalt and is logged. The other
    // two settings also accept other types: the text "5" gives the interval five, and "YES" or 1
    // turns the shortcut on. In the last row none of the three values can be used, so three
    // messages are expected.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, VexaTheme::cobalt, SamplingInterval::two, false, 0},
        {V(std::string("graphite")), V(1LL), V(true), VexaTheme::graphite, SamplingInterval::one, true, 0},
        {V(std::string("juniper")), V(5LL), V(false), VexaTheme::juniper, SamplingInterval::five, false, 0},
        {V(std::string("Juniper")), V(2LL), V(std::string("YES")), VexaTheme::cobalt, SamplingInterval::two, true, 1},
        {V(std::string("")), V(3LL), V(0LL), VexaTheme::cobalt, SamplingInterval::two, false, 2},
        {V(std::string("slate")), V(0LL), V(std::string("no")), VexaTheme::cobalt, SamplingInterval::two, false, 2},
        {V(7LL), V(std::string("5")), V(1LL), VexaTheme::cobalt, SamplingInterval::five, true, 1},
        {V(Defaults::Data{1, 2}), V(-1LL), V(Defaults::Data{1}), VexaTheme::cobalt, SamplingInterval::two, false, 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // A store of its own for each case, so that no value or count carries over from the one
        // before.
        FakeDefaults stored;
        if (c.theme) stored.seed(themeKey, *c.theme);
        if (c.interval) stored.seed(intervalKey, *c.interval);
        if (c.shortcut) stored.seed(shortcutKey, *c.shortcut);

        // Recording has to start before the preferences are built, since the constructor is what
        // logs unusable values.
        vexa::testing::ScopedLogRecording log;
        GeneralPreferences preferences(&stored, login);
        EXPECT_EQ(log.entries().size(), c.told) << "case " << i;
        for (const auto& entry : log.entries()) {
            EXPECT_TRUE(entry.message.starts_with("The stored ")) << entry.message;
            EXPECT_TRUE(entry.message.ends_with(" until you change something.")) << entry.message;
        }
        EXPECT_EQ(preferences.theme(), c.expectedTheme) << "case " << i;
        EXPECT_EQ(preferences.interval(), c.expectedInterval) << "case " << i;
        EXPECT_EQ(preferences.shortcutEnabled(), c.expectedShortcut) << "case " << i;
        // Reading repairs nothing: fallbacks are applied in memory only.
        EXPECT_EQ(stored.writeCount() + stored.removeCount(), 0) << "case " << i;
    }
}

TEST_F(PreferencesTest, ConstructionCallsNothingAndLeavesTheLoginFlagsOff) {
    defaults.seed(shortcutKey, true);
    login.setStatus(LoginItemStatus::enabled);
    GeneralPreferences preferences(&defaults, login);

    // The service says enabled, but it has not been asked yet; the flags stay off until
    // refreshLoginStatus() or a change of the login setting.
    EXPECT_EQ(login.statusReads(), 0);
    EXPECT_FALSE(preferences.opensAtLogin());
    EXPECT_FALSE(preferences.loginNeedsApproval());
    EXPECT_FALSE(preferences.loginChangeFailed());
    // The shortcut is stored as on, yet it is not reported as unavailable before
    // configureShortcut() has tried it.
    EXPECT_FALSE(preferences.shortcutUnavailable());
    EXPECT_EQ(preferences.defaults(), &defaults);
    EXPECT_EQ(&preferences.loginService(), &login);
}

TEST_F(PreferencesTest, ThemeIsWrittenOnEveryAssignmentButAnnouncedOnlyOnChange) {
    GeneralPreferences preferences(&defaults, login);
    NotificationCounter observer(preferences);

    // Cobalt is already in force as the fallback, so observers hear nothing, but the assignment
    // still puts it into the store.
    preferences.setTheme(VexaTheme::cobalt);
    EXPECT_EQ(defaults.writtenKeys(), std::vector<std::string>{themeKey});
    EXPECT_EQ(defaults.string(themeKey), "cobalt");
    EXPECT_EQ(observer.count, 0);

    preferences.setTheme(VexaTheme::juniper);
    preferences.setTheme(VexaTheme::juniper);
    EXPECT_EQ(preferences.theme(), VexaTheme::juniper);
    EXPECT_EQ(defaults.string(themeKey), "juniper");
    // One write for cobalt and two for juniper; only the first juniper changed the value.
    EXPECT_EQ(defaults.writeCount(), 3);
    EXPECT_EQ(observer.count, 1);

    GeneralPreferences reopened(&defaults, login);
    EXPECT_EQ(reopened.theme(), VexaTheme::juniper);
}

TEST_F(PreferencesTest, IntervalIsWrittenOnlyOnChangeAndBeforeTheCallback) {
    GeneralPreferences preferences(&defaults, login);
    NotificationCounter observer(preferences);
    std::vector<std::string> events;
    // The line is put together inside the callback, so it records the state at that moment. Had
    // the callback come before the write, it would read "stored 0", as the key is missing until
    // then.
    preferences.onIntervalChange = [&](SamplingInterval interval) {
        // By now the value is kept, announced and stored.
        events.push_back("callback " + std::to_string(toRaw(interval)) + " stored " +
                         std::to_string(defaults.integer(intervalKey).value_or(0)) + " told " +
                         std::to_string(observer.count) + " now " + std::to_string(toRaw(preferences.interval())));
    };

    // Two is already the value in force, so the store stays empty, unlike with the theme.
    preferences.setInterval(SamplingInterval::two);
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_EQ(observer.count, 0);
    EXPECT_TRUE(events.empty());

    preferences.setInterval(SamplingInterval::five);
    EXPECT_EQ(events, std::vector<std::string>{"callback 5 stored 5 told 1 now 5"});
    EXPECT_EQ(defaults.writtenKeys(), std::vector<std::string>{intervalKey});
    // Stored as a number, not as text, although text can be read back too.
    EXPECT_TRUE(std::holds_alternative<long long>(defaults.values().at(intervalKey)));

    preferences.setInterval(SamplingInterval::five);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(defaults.writeCount(), 1);

    GeneralPreferences reopened(&defaults, login);
    EXPECT_EQ(reopened.interval(), SamplingInterval::five);
}

TEST_F(PreferencesTest, UnavailableShortcutStaysWantedAndStoredUntilTurnedOff) {
    GeneralPreferences preferences(&defaults, login);
    std::vector<bool> requested;
    bool hotKeyWorks = false;
    // The answer says whether the hot key is now in the requested state. `hotKeyWorks` is captured
    // by reference, so changing it below decides the next answer.
    preferences.onShortcutChange = [&](bool on) {
        requested.push_back(on);
        // Turning the hot key off always succeeds; turning it on only when the key is free.
        return on ? hotKeyWorks : true;
    };

    // The key is taken, but the wish is kept and stored; only the separate flag tells that it does
    // not work.
    preferences.setShortcutEnabled(true);
    EXPECT_TRUE(preferences.shortcutEnabled());
    EXPECT_TRUE(preferences.shortcutUnavailable());
    EXPECT_EQ(defaults.boolean(shortcutKey), true);

    // Every call writes, even when the setting does not change, and asks the hot key again.
    hotKeyWorks = true;
    preferences.setShortcutEnabled(true);
    EXPECT_FALSE(preferences.shortcutUnavailable());

    hotKeyWorks = false;
    preferences.setShortcutEnabled(true);
    EXPECT_TRUE(preferences.shortcutUnavailable());
    // Turning off clears the flag even while the key is still taken, because there is nothing left
    // to fail.
    preferences.setShortcutEnabled(false);
    EXPECT_FALSE(preferences.shortcutEnabled());
    EXPECT_FALSE(preferences.shortcutUnavailable());
    EXPECT_EQ(defaults.boolean(shortcutKey), false);

    // Four calls give four requests and four writes of the same key, although the first three all
    // ask for "on".
    EXPECT_EQ(requested, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(defaults.writtenKeys(), std::vector<std::string>(4, shortcutKey));
}

TEST_F(PreferencesTest, ShortcutWithoutAHotKeyCallbackIsUnavailableOnlyWhenWanted) {
    defaults.seed(shortcutKey, true);
    GeneralPreferences wanted(&defaults, login);
    // With nobody to register the hot key, a wanted shortcut counts as unavailable.
    wanted.configureShortcut();
    EXPECT_TRUE(wanted.shortcutUnavailable());

    FakeDefaults off;
    GeneralPreferences unwanted(&off, login);
    unwanted.configureShortcut();
    EXPECT_FALSE(unwanted.shortcutUnavailable());

    // Installing the callback and applying again mends it, as the delegate does at launch.
    wanted.onShortcutChange = [](bool) { return true; };
    wanted.configureShortcut();
    EXPECT_FALSE(wanted.shortcutUnavailable());
    // configureShortcut() applies the setting without storing it; setShortcutEnabled() does both.
    EXPECT_EQ(defaults.writeCount(), 0);
}

TEST_F(PreferencesTest, LoginFlagsFollowTheSystemStatus) {
    struct Case {
        LoginItemStatus status;
        bool opens, needsApproval;
    };
    // An item that waits for approval counts as opening at login and raises the second flag as
    // well. That status comes twice, each time followed by one without an item, to show that both
    // flags go off again.
    const Case cases[] = {
        {LoginItemStatus::enabled, true, false},        {LoginItemStatus::requiresApproval, true, true},
        {LoginItemStatus::notRegistered, false, false}, {LoginItemStatus::requiresApproval, true, true},
        {LoginItemStatus::notFound, false, false},
    };
    // One object goes through all the cases, so a flag left over from the previous status would
    // show.
    GeneralPreferences preferences(&defaults, login);
    for (const auto& c : cases) {
        login.setStatus(c.status);
        preferences.refreshLoginStatus();
        EXPECT_EQ(preferences.opensAtLogin(), c.opens) << static_cast<int>(c.status);
        EXPECT_EQ(preferences.loginNeedsApproval(), c.needsApproval) << static_cast<int>(c.status);
    }
    EXPECT_EQ(defaults.writeCount(), 0);
}

TEST_F(PreferencesTest, LoginChangesShowTheSystemsAnswerNotTheRequest) {
    GeneralPreferences preferences(&defaults, login);

    // Registering succeeds, but the system then reports that approval is still needed; the flags
    // come from that status, not from the request.
    login.setStatusAfterRegister(LoginItemStatus::requiresApproval);
    preferences.setOpensAtLogin(true);
    EXPECT_TRUE(preferences.opensAtLogin());
    EXPECT_TRUE(preferences.loginNeedsApproval());
    EXPECT_FALSE(preferences.loginChangeFailed());

    // A failed unregistration leaves the item where it was and says so.
    login.setFailsUnregister(true);
    preferences.setOpensAtLogin(false);
    // The request was "off", but the item is still registered, so the setting stays on.
    EXPECT_TRUE(preferences.opensAtLogin());
    EXPECT_TRUE(preferences.loginChangeFailed());

    login.setFailsUnregister(false);
    preferences.setOpensAtLogin(false);
    EXPECT_FALSE(preferences.opensAtLogin());
    EXPECT_FALSE(preferences.loginNeedsApproval());
    EXPECT_FALSE(preferences.loginChangeFailed());

    // The failed attempt is in the list too, which is why "unregister" appears twice.
    EXPECT_EQ(login.requests(), (std::vector<std::string>{"register", "unregister", "unregister"}));
    EXPECT_EQ(defaults.writeCount(), 0);
}

TEST_F(PreferencesTest, ANewLoginRequestClearsTheFailureBeforeAsking) {
    GeneralPreferences preferences(&defaults, login);
    login.setFailsRegister(true);
    preferences.setOpensAtLogin(true);
    EXPECT_TRUE(preferences.loginChangeFailed());
    EXPECT_FALSE(preferences.opensAtLogin());

    // The observers see the flag cleared before the system is asked again.
    std::vector<std::string> seen;
    // The second request gives two notifications. The first comes when the old failure is cleared,
    // with only the earlier request on record; the second when the setting turns on, after the new
    // request. Clearing the flag after asking would make the first line read "after 2 requests".
    auto observation = preferences.observe([&] {
        seen.push_back(std::string(preferences.loginChangeFailed() ? "failed" : "clear") + " after " +
                       std::to_string(login.requests().size()) + " requests");
    });
    login.setFailsRegister(false);
    preferences.setOpensAtLogin(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"clear after 1 requests", "clear after 2 requests"}));
    EXPECT_FALSE(preferences.loginChangeFailed());
    EXPECT_TRUE(preferences.opensAtLogin());

    // The settings window clears the flag itself as well.
    login.setFailsRegister(true);
    // The setting is already on, and the system is asked again all the same; otherwise this
    // failure could not appear.
    preferences.setOpensAtLogin(true);
    // Stops the test here if no failure is set, since clearing it would then prove nothing.
    ASSERT_TRUE(preferences.loginChangeFailed());
    preferences.setLoginChangeFailed(false);
    EXPECT_FALSE(preferences.loginChangeFailed());
}

TEST(PreferencesAutostart, AnUnwritableAutostartFolderIsAFailedChange) {
    testing::TempDir root;
    const auto config = root.path() / "config";
    std::filesystem::create_directories(config);
    // A plain file in the folder's place makes the change fail even for a user whom file
    // permissions would not stop.
    std::ofstream(config / "autostart") << "a file, not a folder";
    LinuxLoginItemService autostart({config / "autostart", {}}, "/usr/bin/meridune");
    GeneralPreferences preferences(nullptr, autostart);

    preferences.setOpensAtLogin(true);
    EXPECT_TRUE(preferences.loginChangeFailed());
    EXPECT_FALSE(preferences.opensAtLogin());

    // The same object recovers once the obstacle is gone; the missing folder is created along with
    // the entry.
    std::filesystem::remove(config / "autostart");
    preferences.setOpensAtLogin(true);
    EXPECT_FALSE(preferences.loginChangeFailed());
    EXPECT_TRUE(preferences.opensAtLogin());
    preferences.setOpensAtLogin(false);
    EXPECT_FALSE(preferences.opensAtLogin());
    EXPECT_FALSE(std::filesystem::exists(config / "autostart" / LinuxLoginItemService::entryFileName));
}

TEST_F(PreferencesTest, ObserversAreToldOnlyOfRealChanges) {
    GeneralPreferences preferences(&defaults, login);
    // A callback that returned false would also raise the unavailable flag and add a notification
    // to the counts below.
    preferences.onShortcutChange = [](bool) { return true; };
    NotificationCounter observer(preferences);

    // None of these changes a value.
    preferences.setTheme(VexaTheme::cobalt);
    preferences.setInterval(SamplingInterval::two);
    preferences.setShortcutEnabled(false);
    preferences.configureShortcut();
    preferences.refreshLoginStatus();
    preferences.setOpensAtLogin(false);
    preferences.setLoginChangeFailed(false);
    preferences.setLoginNeedsApproval(false);
    preferences.setShortcutUnavailable(false);
    EXPECT_EQ(observer.count, 0);

    preferences.setShortcutEnabled(true);  // enabled
    EXPECT_EQ(observer.count, 1);
    login.setStatusAfterRegister(LoginItemStatus::requiresApproval);
    preferences.setOpensAtLogin(true);  // opens and needs approval
    // Two flags change in one call and each is announced separately: 1 + 2 = 3.
    EXPECT_EQ(observer.count, 3);

    observer.observation.cancel();
    preferences.setTheme(VexaTheme::graphite);
    EXPECT_EQ(observer.count, 3);
}

TEST_F(PreferencesTest, WithoutAStoreEverythingWorksInMemory) {
    // These values sit in a store that is not handed to the preferences, so the defaults below
    // show that nothing is read from elsewhere.
    defaults.seed(themeKey, std::string("juniper"));
    defaults.seed(intervalKey, 5LL);
    defaults.seed(shortcutKey, true);
    GeneralPreferences preferences(nullptr, login);
    EXPECT_EQ(preferences.defaults(), nullptr);
    EXPECT_EQ(preferences.theme(), VexaTheme::cobalt);
    EXPECT_EQ(preferences.interval(), SamplingInterval::two);
    EXPECT_FALSE(preferences.shortcutEnabled());

    std::vector<SamplingInterval> intervals;
    preferences.onIntervalChange = [&](SamplingInterval interval) { intervals.push_back(interval); };
    preferences.onShortcutChange = [](bool) { return false; };
    NotificationCounter observer(preferences);

    preferences.setTheme(VexaTheme::graphite);
    preferences.setInterval(SamplingInterval::one);
    preferences.setShortcutEnabled(true);
    preferences.setOpensAtLogin(true);

    EXPECT_EQ(preferences.theme(), VexaTheme::graphite);
    EXPECT_EQ(intervals, std::vector<SamplingInterval>{SamplingInterval::one});
    EXPECT_TRUE(preferences.shortcutEnabled());
    EXPECT_TRUE(preferences.shortcutUnavailable());
    EXPECT_TRUE(preferences.opensAtLogin());  // the login item is the system's, store or not
    // One each for the theme, the interval, the shortcut, its unavailable flag and the login
    // setting.
    EXPECT_EQ(observer.count, 5);
    EXPECT_EQ(defaults.writeCount(), 0);
}

}  // namespace
}  // namespace vexa
