/*
 * Checks how SmartRevealNotifications turns posts and permission requests into calls on the
 * current UserNotifier, and which outcomes reach the log. The fake notifier keeps requests
 * together with their completions, so a test plays the service's answer by calling a completion
 * itself. The log can thus be examined both before and after the answer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Tests/Support/FakeUserNotifier.h"
#include "Tests/Support/RecordingLogSink.h"
#include "Vexa/Platform/UUID.h"
#include "Vexa/SmartReveal/SmartRevealNotifications.h"

using namespace vexa;
using vexa::testing::FakeUserNotifier;
using vexa::testing::ScopedLogRecording;

namespace {

/// Installs a fake as the process's notifier for one test.
class SmartRevealNotificationsTest : public ::testing::Test {
protected:
    // The current notifier is shared by the whole process, so TearDown has to clear it or the fake
    // would stay installed for later tests.
    void SetUp() override { UserNotifier::setCurrent(center); }
    void TearDown() override { UserNotifier::setCurrent(nullptr); }

    std::shared_ptr<FakeUserNotifier> center = std::make_shared<FakeUserNotifier>();
    // GoogleTest builds a new fixture for each test, so the recording and the fake's lists start
    // empty.
    ScopedLogRecording log;
};

}  // namespace

TEST_F(SmartRevealNotificationsTest, EveryPostIsANewNotificationAndSuccessIsNotLogged) {
    const auto& notifications = SmartRevealNotifications::shared();
    notifications->post("CPU", "Matched the CPU Usage rule.");
    notifications->post("CPU", "Matched the CPU Usage rule.");
    ASSERT_EQ(center->added.size(), 2u);
    for (const auto& added : center->added) {
        EXPECT_EQ(added.request.title, "CPU");
        EXPECT_EQ(added.request.body, "Matched the CPU Usage rule.");
        // The identifier must be a well-formed UUID and differ between posts, even when title and
        // body are the same.
        EXPECT_TRUE(UUID::parse(added.request.identifier)) << added.request.identifier;
    }
    EXPECT_NE(center->added[0].request.identifier, center->added[1].request.identifier);
    // A completion without an error means the post was accepted.
    for (auto& added : center->added) added.completion(std::nullopt);
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(SmartRevealNotificationsTest, ARejectedPostWritesOneErrorEntry) {
    SmartRevealNotifications::shared()->post("Memory", "Memory pressure reached Warning.");
    ASSERT_EQ(center->added.size(), 1u);
    EXPECT_TRUE(log.entries().empty()) << "nothing is logged before the service answers";
    center->added[0].completion(UserNotifierError{"Notifications are turned off."});
    EXPECT_EQ(log.entries(), (std::vector<LogEntry>{{LogLevel::error, "vaz.uvarudorerur.vexa", "SmartReveal",
                                                     "Could not post Smart Reveal notification: Notifications are "
                                                     "turned off."}}));
}

TEST_F(SmartRevealNotificationsTest, PermissionIsAskedForAlertsOnlyAndAFailureIsLogged) {
    int done = 0;
    SmartRevealNotifications::shared()->requestAuthorization([&] { ++done; });
    ASSERT_EQ(center->authorizations.size(), 1u);
    const auto options = center->authorizations[0].options;
    EXPECT_TRUE(options.alert);
    EXPECT_FALSE(options.sound);
    EXPECT_FALSE(options.badge);
    EXPECT_EQ(done, 0);
    // Refused, yet without an error: the caller's callback still runs, and nothing is logged.
    center->authorizations[0].completion(false, std::nullopt);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(log.entries().empty()) << "a refusal is no failure";

    SmartRevealNotifications::shared()->requestAuthorization();
    // Index 1, because the fake still holds the first request. This call passes no callback, so
    // the failure has to be logged without one.
    center->authorizations[1].completion(false, UserNotifierError{"No server."});
    EXPECT_EQ(log.entries(), (std::vector<LogEntry>{{LogLevel::error, "vaz.uvarudorerur.vexa", "SmartReveal",
                                                     "Could not request notification permission: No server."}}));
}

TEST_F(SmartRevealNotificationsTest, WithoutANotifierFailuresAreLogged) {
    // Undoes SetUp. With no service to answer later, both failures must be in the log as soon as
    // the calls return.
    UserNotifier::setCurrent(nullptr);
    SmartRevealNotifications::shared()->post("CPU", "Matched the CPU Usage rule.");
    SmartRevealNotifications::shared()->requestAuthorization();
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].message,
              "Could not post Smart Reveal notification: No notification service is available.");
    EXPECT_EQ(log.entries()[1].level, LogLevel::error);
}

TEST_F(SmartRevealNotificationsTest, NotificationsShowAsSilentListedBanners) {
    // Starts empty, so the test also fails if willPresent hasn't answered by the time it returns.
    std::optional<NotificationPresentationOptions> answer;
    SmartRevealNotifications::shared()->willPresent(UserNotificationRequest{"id", "t", "b"},
                                                    [&](NotificationPresentationOptions o) { answer = o; });
    EXPECT_EQ(answer, (NotificationPresentationOptions{.banner = true, .list = true, .sound = false}));
}
