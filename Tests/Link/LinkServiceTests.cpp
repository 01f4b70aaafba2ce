#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OstrelLink/CommandSender.h"
#include "Tests/Link/LinkHarness.h"
#include "Tests/StatusItems/StatusItemControllerFixture.h"
#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/FakeStatusBar.h"
#include "Vexa/Link/LinkService.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;
using namespace ostrellink;
using namespace std::chrono_literals;

/// A controller over a visible "mbi-cpu" and a hidden "mbi-net".
std::shared_ptr<StatusItemController> makeController(FakeDefaults& defaults, FakeStatusBar& bar, const Clock& clock,
                                                     std::shared_ptr<MenuBarItemStore>& store) {
    const auto document = encodeMenuBarItemsDocument(
        {item("mbi-cpu", {MetricPart::cpuTotal}), item("mbi-net", {MetricPart::networkDown}, false)});
    defaults.seed(std::string(MenuBarItemStore::documentKey), Defaults::Data(document->begin(), document->end()));
    store = std::make_shared<MenuBarItemStore>(defaults);
    auto controller = std::make_shared<StatusItemController>(
        store, bar, clock, Locale{}, [](const StatusRenderModel& model) -> std::shared_ptr<const StatusImage> {
            return std::make_shared<RecordedImage>(model);
        });
    controller->onPanel = [](const MenuBarItemConfig&, StatusButton*, bool) { return true; };
    return controller;
}

/// A service over a real status-item controller with two items, wired as the delegate wires it:
/// every controller change republishes the items.
class LinkServiceTest : public ::testing::Test, public LinkHarness {
protected:
    void SetUp() override {
        controller = makeController(defaults, bar, *clock, store);
        controller->onPanel = [this](const MenuBarItemConfig& config, StatusButton*, bool) {
            panels.push_back(config.id);
            return true;
        };
        service = std::make_unique<LinkService>(controller, environment());
        controller->onChange = [this] { service->publishItems(); };
        service->onDemandChange = [this](const MetricIDSet& demand) { demands.push_back(demand); };
    }

    std::optional<VexaItem> published(const std::string& id) const {
        const auto document = read<VexaItemsDocument>(paths().vexaItems());
        if (!document) return std::nullopt;
        for (const auto& i : document->items) {
            if (i.id == id) return i;
        }
        return std::nullopt;
    }
    std::optional<Date> heartbeat() const {
        const auto presence = read<AppPresence>(paths().presence(AppID::vexa));
        return presence ? std::optional(presence->heartbeat) : std::nullopt;
    }
    std::optional<double> liveTs() const {
        const auto live = read<VexaLiveDocument>(paths().vexaLive());
        return live ? std::optional(live->ts) : std::nullopt;
    }
    static Date whole(Date date) { return std::chrono::floor<std::chrono::seconds>(date); }

    FakeDefaults defaults;
    FakeStatusBar bar;
    std::shared_ptr<MenuBarItemStore> store;
    std::shared_ptr<StatusItemController> controller;
    std::unique_ptr<LinkService> service;
    std::vector<MetricIDSet> demands;
    std::vector<std::string> panels;
    const MetricIDSet configured{MetricID::cpu, MetricID::network};
};

TEST_F(LinkServiceTest, StartsWorkerThenItemsThenInboxAndArmsTheHeartbeatLast) {
    CommandSender::send(paths(), AppID::vintry, AppID::vexa, Operation::openPanel("mbi-cpu"), *center);
    service->start();
    EXPECT_TRUE(service->started());
    EXPECT_FALSE(fs::exists(paths().presence(AppID::vexa)));  // nothing happens on the main thread

    queue->runUntilIdle();  // the worker's start
    EXPECT_TRUE(heartbeat());
    EXPECT_FALSE(fs::exists(paths().vexaItems()));
    EXPECT_TRUE(queue->timers().empty());

    mainPoster->drain();  // the items publication, handed back to the worker
    EXPECT_EQ(service->registryRevision(), 1u);
    EXPECT_FALSE(fs::exists(paths().vexaItems()));

    queue->runUntilIdle();  // the items, then the first inbox pass
    EXPECT_TRUE(published("mbi-cpu"));
    EXPECT_EQ(result("vintry", 1), "ok");
    EXPECT_EQ(panels, std::vector<std::string>{"mbi-cpu"});
    EXPECT_TRUE(queue->timers().empty());

    mainPoster->drain();
    ASSERT_EQ(queue->timers().size(), 1u);
    EXPECT_EQ(queue->timers()[0].period, 30);
    EXPECT_EQ(queue->timers()[0].leeway, 5);

    const auto pending = queue->pendingCount();
    service->start();
    settle();
    EXPECT_EQ(queue->timers().size(), 1u);
    EXPECT_EQ(queue->pendingCount(), pending);
}

TEST_F(LinkServiceTest, TheHeartbeatFollowsEvery30SecondsAfterStartEachWithAScan) {
    service->start();
    settle();
    const Date started = clock->now();
    ASSERT_EQ(heartbeat(), whole(started));
    const auto reports = demands.size();

    queue->advance(29.5);
    mainPoster->drain();
    EXPECT_EQ(heartbeat(), whole(started));
    EXPECT_EQ(demands.size(), reports);

    queue->advance(0.5);
    mainPoster->drain();
    EXPECT_EQ(heartbeat(), whole(started + 30s));
    EXPECT_EQ(demands.size(), reports + 1);  // the scan's report

    queue->advance(30);
    mainPoster->drain();
    EXPECT_EQ(heartbeat(), whole(started + 60s));
    EXPECT_EQ(demands.size(), reports + 2);
}

TEST_F(LinkServiceTest, AFreshSubscriptionDemandsTheItemsDomainsAndLiveDocumentsUntilItExpires) {
    presence("ferrow", 0);
    subscription("ferrow");
    service->start();
    settle();
    ASSERT_EQ(service->subscriptionExpiry(), clock->now() + 90s);
    EXPECT_EQ(demands.back(), configured);

    MetricsFrame frame(dateFromSecondsSince1970(1'700'000'000.5));
    service->update(frame);
    settle();
    EXPECT_EQ(liveTs(), 1'700'000'000.5);
    const auto posted = posts();

    // Within the second the worker drops it.
    clock->advance(0.4);
    service->update(MetricsFrame(dateFromSecondsSince1970(1'700'000'001.0)));
    settle();
    EXPECT_EQ(liveTs(), 1'700'000'000.5);
    EXPECT_EQ(posts(), posted);

    // The expiry passes between two scans: the next frame clears it and reports an empty demand,
    // once.
    demands.clear();
    clock->setNow(*service->subscriptionExpiry());
    service->update(MetricsFrame(clock->now()));
    service->update(MetricsFrame(clock->now()));
    EXPECT_EQ(demands, std::vector<MetricIDSet>{{}});
    EXPECT_FALSE(service->subscriptionExpiry());
    EXPECT_EQ(queue->pendingCount(), 1u);  // the heartbeat only; no live document was built
}

TEST_F(LinkServiceTest, AScanThatFindsNoSubscriptionAnyMoreClearsTheDemand) {
    presence("ferrow", 0);
    subscription("ferrow");
    service->start();
    settle();
    ASSERT_EQ(demands.back(), configured);

    fs::remove(paths().subscription(AppID::ferrow));
    queue->advance(30);
    mainPoster->drain();
    EXPECT_EQ(demands.back(), MetricIDSet{});
    EXPECT_FALSE(service->subscriptionExpiry());
}

TEST(LinkServiceCommands, ActOnTheControllerForTheirSender) {
    struct Case {
        const char* what;
        AppID from;
        Operation op;
        std::string expected;
        bool cpuShown;
        bool cpuStored;
    };
    const std::vector<Case> cases = {
        {"the menu-bar manager hides for this run only", AppID::ferrow, Operation::setVisible("mbi-cpu", false), "ok",
         false, true},
        {"another sibling hides for the user", AppID::vintry, Operation::setVisible("mbi-cpu", false), "ok", false,
         false},
        {"an unknown app hides for the user", AppID{"someapp"}, Operation::setVisible("mbi-cpu", false), "ok", false,
         false},
        {"an unknown item", AppID::ferrow, Operation::setVisible("mbi-nope", false), "ignored", true, true},
        {"a preset is not this app's to apply", AppID::ferrow, Operation::applyPreset("development"), "ignored", true,
         true},
        {"an unknown operation", AppID::prisel, Operation::unknown("sing"), "ignored", true, true},
        {"the panel", AppID::prisel, Operation::openPanel("mbi-cpu"), "ok", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkHarness h;
        FakeDefaults defaults;
        FakeStatusBar bar;
        std::shared_ptr<MenuBarItemStore> store;
        const auto controller = makeController(defaults, bar, *h.clock, store);
        LinkService service(controller, h.environment());
        EXPECT_EQ(service.execute(Command{1, c.from, c.op}), c.expected);
        EXPECT_EQ(bar.item(StatusItemController::autosaveName("mbi-cpu"))->isVisible(), c.cpuShown);
        EXPECT_EQ(store->items().front().visible, c.cpuStored);
    }
}

TEST_F(LinkServiceTest, OwnerCommandsSetTheOwnerAndAGoneControllerAnswersStopped) {
    EXPECT_EQ(
        service->execute(Command{2, AppID::prisel, Operation::setVisibilityOwner("mbi-net", VisibilityOwner::ferrow)}),
        "ok");
    EXPECT_EQ(controller->registry().items[1].visibilityOwner, VisibilityOwner::ferrow);
    EXPECT_EQ(
        service->execute(Command{3, AppID::prisel, Operation::setVisibilityOwner("mbi-x", VisibilityOwner::user)}),
        "ignored");

    controller.reset();
    EXPECT_EQ(service->execute(Command{4, AppID::ferrow, Operation::setVisible("mbi-cpu", true)}), "error:stopped");
}

TEST_F(LinkServiceTest, ACommandFromTheInboxRepublishesTheItems) {
    service->start();
    settle();
    ASSERT_TRUE(published("mbi-cpu")->visible);
    CommandSender::send(paths(), AppID::ferrow, AppID::vexa, Operation::setVisible("mbi-cpu", false), *center);
    timer->advance(0.02);
    settle();
    EXPECT_EQ(result("ferrow", 1), "ok");
    EXPECT_FALSE(published("mbi-cpu")->visible);
    EXPECT_EQ(published("mbi-cpu")->visibilityOwner, VisibilityOwner::ferrow);
}

TEST_F(LinkServiceTest, PublishingHandsTheWorkerConsecutiveRevisionsAndReportsDemandEachTime) {
    service->start();
    settle();
    const auto revision = service->registryRevision();
    demands.clear();
    const auto posted = posts();

    service->publishItems();
    service->publishItems();
    service->publishItems();
    EXPECT_EQ(service->registryRevision(), revision + 3);
    EXPECT_EQ(demands, (std::vector<MetricIDSet>{{}, {}, {}}));
    settle();
    EXPECT_EQ(posts(), posted + 3);

    controller.reset();
    service->publishItems();
    EXPECT_EQ(service->registryRevision(), revision + 3);
}

TEST_F(LinkServiceTest, StopReportsAnEmptyDemandOnceAndStopsTheWorker) {
    service->stop();
    EXPECT_EQ(demands, std::vector<MetricIDSet>{{}});
    settle();

    service->start();
    settle();
    EXPECT_EQ(center->observerCount(), 1u);
    demands.clear();
    service->stop();
    EXPECT_EQ(demands, std::vector<MetricIDSet>{{}});
    EXPECT_FALSE(service->started());
    settle();
    EXPECT_EQ(center->observerCount(), 0u);
    queue->advance(120);
    EXPECT_EQ(heartbeat(), whole(clock->now() - 120s));  // no heartbeat after stop
}

TEST_F(LinkServiceTest, AStopDuringStartUpLeavesNoTimerAndNoItems) {
    service->start();
    queue->runUntilIdle();
    service->stop();
    settle();
    EXPECT_TRUE(queue->timers().empty());
    EXPECT_FALSE(fs::exists(paths().vexaItems()));
    EXPECT_EQ(service->registryRevision(), 0u);
}

TEST_F(LinkServiceTest, ASubscriptionReportArrivingAfterStopIsIgnored) {
    presence("ferrow", 0);
    subscription("ferrow");
    service->start();
    settle();
    queue->advance(30);  // a scan, whose report waits for the main thread
    service->stop();
    demands.clear();
    mainPoster->drain();
    EXPECT_TRUE(demands.empty());
    EXPECT_FALSE(service->subscriptionExpiry());
}

}  // namespace
}  // namespace vexa::testing
