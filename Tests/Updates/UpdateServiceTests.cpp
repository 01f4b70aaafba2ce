/*
 * Checks when the update service makes, starts and asks its updater, using a fake factory that
 * counts these calls. The service makes no updater until the first check, keeps one that started,
 * and drops one that failed. Reports from the updater go through a main-thread queue that the
 * tests drain by hand, so the state before and after delivery can both be seen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/FakeUpdater.h"
#include "Tests/Support/ManualQueue.h"
#include "Vexa/Updates/UpdateFeed.h"
#include "Vexa/Updates/VexaUpdateService.h"

namespace vexa {
namespace {

using testing::FakeUpdaters;
using testing::ManualMainPoster;

// The bytes all have the same value, so only the size of the key can decide a case.
std::string keyOfSize(std::size_t bytes) { return encodeBase64(std::vector<std::uint8_t>(bytes, 7)); }

BundleInfo bundle(std::optional<std::string> feed, std::optional<std::string> key) {
    return BundleInfo{.shortVersion = "1.0.0", .buildVersion = "1", .updateFeedURL = feed, .updatePublicKey = key};
}

TEST(VexaUpdateService, IsConfiguredOnlyByAnHttpsFeedWithAHostAndA32ByteKey) {
    struct Case {
        std::optional<std::string> feed;
        std::optional<std::string> key;
        bool configured;
    };
    // The scheme matches in either case, and a port or a missing path does no harm. The key must
    // decode to exactly 32 bytes: that takes 44 base64 characters, so dropping the first leaves
    // 43, which is no multiple of four and does not decode.
    const Case cases[] = {
        {"https://updates.example.org/feed.json", keyOfSize(32), true},
        {"HTTPS://updates.example.org/feed.json", keyOfSize(32), true},
        {"https://updates.example.org:8443", keyOfSize(32), true},
        {"http://updates.example.org/feed.json", keyOfSize(32), false},
        {"https:///feed.json", keyOfSize(32), false},
        {"https:updates.example.org", keyOfSize(32), false},
        {"updates.example.org/feed.json", keyOfSize(32), false},
        {"https://updates.example.org/feed.json", keyOfSize(31), false},
        {"https://updates.example.org/feed.json", keyOfSize(33), false},
        {"https://updates.example.org/feed.json", "not base64!", false},
        {"https://updates.example.org/feed.json", keyOfSize(32).substr(1), false},
        {"https://updates.example.org/feed.json", std::nullopt, false},
        {std::nullopt, keyOfSize(32), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VexaUpdateService::isConfiguredBy(bundle(c.feed, c.key)), c.configured)
            << (c.feed ? *c.feed : "(no feed)") << " " << (c.key ? *c.key : "(no key)");
    }
}

// The order of the members matters: the factory is made from the log, which must exist first.
// Services are locals of the tests, so they are gone before the queue they post to.
struct UpdateServiceFixture : ::testing::Test {
    FakeUpdaters log;
    ManualMainPoster main;
    UpdaterFactory factory = log.factory();
    BundleInfo configured = bundle("https://updates.example.org/feed.json", keyOfSize(32));
};

TEST_F(UpdateServiceFixture, AnUnconfiguredServiceMakesNothingAndChangesNoFlag) {
    VexaUpdateService service(bundle("http://updates.example.org", keyOfSize(32)), factory, main);
    int told = 0;
    auto observation = service.observe([&] { ++told; });
    service.checkForUpdates();
    // Runs whatever was posted, so the zero notifications below cannot merely be late ones.
    main.drain();
    EXPECT_EQ(log.made, 0);
    EXPECT_TRUE(service.canCheck());
    EXPECT_FALSE(service.startupFailed());
    EXPECT_EQ(told, 0);
}

TEST_F(UpdateServiceFixture, TheFirstCheckStartsTheUpdaterAndLaterChecksReuseIt) {
    VexaUpdateService service(configured, factory, main);
    EXPECT_TRUE(service.isConfigured());
    EXPECT_EQ(log.made, 0) << "nothing starts before the user asks";
    service.checkForUpdates();
    // The second call finds the running updater: one made, one started, two checks.
    service.checkForUpdates();
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.checks, 2);
}

TEST_F(UpdateServiceFixture, AFailedStartIsReportedAndTheNextCheckTriesAgain) {
    VexaUpdateService service(configured, factory, main);
    log.startSucceeds = false;
    service.checkForUpdates();
    EXPECT_TRUE(service.startupFailed());
    // A check is passed on only after a successful start.
    EXPECT_EQ(log.checks, 0);

    log.startSucceeds = true;
    // This one call makes a second updater, starts it, clears the failure flag and goes on to
    // check.
    service.checkForUpdates();
    EXPECT_FALSE(service.startupFailed());
    EXPECT_EQ(log.made, 2) << "a failed updater is discarded";
    EXPECT_EQ(log.checks, 1);
}

TEST_F(UpdateServiceFixture, CanCheckFollowsTheUpdaterOnTheMainThreadAndABusyUpdaterIsNotAsked) {
    VexaUpdateService service(configured, factory, main);
    int told = 0;
    auto observation = service.observe([&] { ++told; });
    service.checkForUpdates();
    // The service hands its observer to the updater during the first check. Calling an empty
    // std::function below would throw, so the test stops here without one.
    ASSERT_TRUE(log.observer);

    // The fake's own state and its report change together, as the service might consult either.
    log.canCheck = false;
    log.observer(false);
    EXPECT_TRUE(service.canCheck()) << "written only on the main thread";
    main.drain();
    EXPECT_FALSE(service.canCheck());
    EXPECT_EQ(told, 1);

    // The count stays at the one check made before the updater became busy.
    service.checkForUpdates();
    EXPECT_EQ(log.checks, 1) << "a check while the updater cannot check is ignored";
}

TEST_F(UpdateServiceFixture, AReportArrivingAfterTheServiceIsGoneIsDropped) {
    // Declared outside the block so that this copy outlives the service.
    std::function<void(bool)> observer;
    {
        VexaUpdateService service(configured, factory, main);
        service.checkForUpdates();
        observer = log.observer;
        // Posted while the service lives but drained after its destruction, so the queued work
        // must notice that its target is gone.
        observer(false);
    }
    EXPECT_NO_FATAL_FAILURE(main.drain());
}

}  // namespace
}  // namespace vexa
