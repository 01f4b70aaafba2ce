/*
 * Exercises how notifications between sibling apps become handler calls, on virtual time and
 * without a real bus. A post goes through the fake center to an observation, which filters by
 * sender, and the first accepted one schedules a call on the manual timer. Nothing reaches the
 * handler until a test advances that timer past the deadline, so the tests post, advance and then
 * read the recorded calls.
 */
#include <gtest/gtest.h>

#include "FakeNotificationCenter.h"
#include "ManualLinkTimer.h"
#include "OstrelLink/LinkNotifier.h"

using namespace ostrellink;
using namespace ostrellink::testing;

namespace {

// An observation on a fake center and virtual time, with the calls its handler received.
struct Observed {
    std::shared_ptr<FakeNotificationCenter> center = std::make_shared<FakeNotificationCenter>();
    std::shared_ptr<ManualLinkTimer> timer = std::make_shared<ManualLinkTimer>(100.0);
    std::vector<std::pair<double, std::string>> calls;  // uptime, sender
    // Declared last, so it is destroyed first, while the list its handler writes to still exists.
    std::unique_ptr<LinkObservation> observation;

    explicit Observed(std::optional<AppID> appID = std::nullopt, std::optional<AppID> receiver = AppID::vexa) {
        // The handler captures `this`, so an Observed has to stay where it was constructed; moving
        // it would leave the handler pointing at the old object.
        observation = LinkNotifier::observe(
            std::move(appID), std::move(receiver),
            [this](const AppID& sender) { calls.emplace_back(timer->uptime(), sender.rawValue); }, center, timer);
    }
    void post(const AppID& from) { LinkNotifier::post(from, *center); }
};

}  // namespace

TEST(NotificationCoalescer, OpensAWindowOfTwentyMilliseconds) {
    NotificationCoalescer coalescer;
    const struct {
        double at;
        bool passes;
    } steps[] = {{100.0, true}, {100.01, false}, {100.019, false}, {100.02, true}, {100.03, false}, {200.0, true}};
    // The end of the window is inclusive for the next notification: 100.0 opens a window up to
    // 100.02, so 100.019 is dropped and 100.02 passes. That opens another up to 100.04, which is
    // why 100.03 is dropped.
    for (const auto& step : steps) {
        const auto before = coalescer;
        EXPECT_EQ(coalescer.receive(step.at), step.passes) << step.at;
        if (step.passes) {
            EXPECT_DOUBLE_EQ(*coalescer.deadline, step.at + 0.02);
        } else {
            EXPECT_EQ(coalescer, before) << "a dropped notification changes nothing";
        }
    }
}

TEST(LinkNotifier, ABurstBecomesOneCallAWindowLaterWithTheFirstSender) {
    Observed observed;
    observed.post(AppID::ferrow);
    // Nine further posts 0.5 ms apart bring the time to 100.0045. The fifth of them comes from
    // another app, to show that a later sender does not replace the first.
    for (int i = 0; i < 9; ++i) {
        observed.timer->advance(0.0005);
        observed.post(i == 4 ? AppID::prisel : AppID::ferrow);
    }
    observed.timer->advance(0.015);  // 19.5 ms after the first
    EXPECT_TRUE(observed.calls.empty());
    observed.timer->advance(0.001);
    // The time is now 100.0205, but the timer sets its uptime to the deadline while it runs due
    // work, so the call is recorded at 100.02.
    EXPECT_EQ(observed.calls, (std::vector<std::pair<double, std::string>>{{100.02, "ferrow"}}));

    // The next notification after the window opens a new one.
    observed.timer->advance(0.005);
    const double second = observed.timer->uptime();
    observed.post(AppID::prisel);
    observed.timer->advance(1);
    ASSERT_EQ(observed.calls.size(), 2u);
    EXPECT_DOUBLE_EQ(observed.calls[1].first, second + 0.02);
    EXPECT_EQ(observed.calls[1].second, "prisel");
}

TEST(LinkNotifier, OwnAndObjectlessNotificationsAreDroppedWithoutOpeningAWindow) {
    Observed observed;
    observed.post(AppID::vexa);
    observed.center->deliver(std::nullopt);
    // An empty queue shows that both were dropped before anything was scheduled; an opened window
    // would have swallowed the vintry post that follows 1 ms later.
    EXPECT_EQ(observed.timer->pending(), 0u);
    observed.timer->advance(0.001);
    observed.post(AppID::vintry);
    observed.timer->advance(1);
    ASSERT_EQ(observed.calls.size(), 1u);
    EXPECT_NEAR(observed.calls[0].first, 100.021, 1e-9);
    EXPECT_EQ(observed.calls[0].second, "vintry");

    // Without a receiver, even this app's own notification counts.
    Observed everything(std::nullopt, std::nullopt);
    everything.post(AppID::vexa);
    everything.timer->advance(1);
    EXPECT_EQ(everything.calls.size(), 1u);
}

TEST(LinkNotifier, ObservingOneAppIgnoresTheOthers) {
    Observed observed(AppID::ferrow);
    observed.post(AppID::prisel);
    // Identifiers are compared with case, so this is another app and not ferrow.
    observed.post(AppID{"Ferrow"});
    observed.timer->advance(1);
    EXPECT_TRUE(observed.calls.empty());
    observed.post(AppID::ferrow);
    observed.timer->advance(1);
    EXPECT_EQ(observed.calls.size(), 1u);
}

TEST(LinkNotifier, CancelStopsAScheduledCallAndRemovesTheObserver) {
    Observed observed;
    observed.post(AppID::ferrow);
    observed.observation->cancel();
    // A second cancel has to be harmless.
    observed.observation->cancel();
    EXPECT_EQ(observed.center->observerCount(), 0u);
    // ManualLinkTimer cannot withdraw queued work, so work left over from the post still runs here
    // and has to find the observation cancelled.
    observed.timer->advance(1);
    EXPECT_TRUE(observed.calls.empty());

    // Letting go of the observation cancels it too.
    Observed released;
    released.post(AppID::ferrow);
    released.observation.reset();
    EXPECT_EQ(released.center->observerCount(), 0u);
    released.timer->advance(1);
    EXPECT_TRUE(released.calls.empty());
}

TEST(LinkNotifier, AHandlerMayCancelItsOwnObservation) {
    auto center = std::make_shared<FakeNotificationCenter>();
    auto timer = std::make_shared<ManualLinkTimer>();
    std::unique_ptr<LinkObservation> observation;
    int calls = 0;
    observation = LinkNotifier::observe(
        std::nullopt, AppID::vexa,
        [&](const AppID&) {
            ++calls;
            // Destroys the observation while its own handler is running, so the delivery must not
            // depend on the observation still existing once the handler returns.
            observation.reset();
        },
        center, timer);
    LinkNotifier::post(AppID::ferrow, *center);
    timer->advance(1);
    LinkNotifier::post(AppID::ferrow, *center);
    timer->advance(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center->observerCount(), 0u);
}
