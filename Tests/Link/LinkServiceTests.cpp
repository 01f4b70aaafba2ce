/*
 * Drives a LinkService over a real status-item controller and checks the documents it writes, the
 * demand it reports and the commands it runs. Work passes between a worker queue and a main-thread
 * poster, both run by hand: tests either call settle() to run them until idle or step them one at
 * a time to catch a state between two handovers. The documents are read back from a temporary
 * folder, not asked of the service. Later tests put unusual folders or a very full inbox in place
 * before the start. A service releases the shared gate when it goes, so the gate must be reopened
 * before a replacement service can run commands.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OstrelLink/CommandSender.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkLog.h"
#include "OstrelLink/LinkRootResolver.h"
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
    // Seeded before the store is constructed, so that the store finds both items when it first
    // looks.
    defaults.seed(std::string(MenuBarItemStore::documentKey), Defaults::Data(document->begin(), document->end()));
    store = std::make_shared<MenuBarItemStore>(defaults);
    auto controller = std::make_shared<StatusItemController>(
        store, bar, clock, Locale{}, [](const StatusRenderModel& model) -> std::shared_ptr<const StatusImage> {
            return std::make_shared<RecordedImage>(model);
        });
    // Answers that the panel was opened, which the openPanel case in LinkServiceCommands needs for
    // its "ok"; LinkServiceTest replaces this with a handler that records the item's id.
    controller->onPanel = [](const MenuBarItemConfig&, StatusButton*, bool) { return true; };
    return controller;
}

/// A service over a real status-item controller with two items, wired as the delegate wires it:
/// every controller change republishes the items.
class LinkServiceTest : public ::testing::Test, public LinkHarness {
protected:
    // The order matters: the controller must exist before the service is built on it, and onChange
    // is set after that because its lambda dereferences the service.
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

    // Gives none both when no items document has been written and when the document lacks the id,
    // so tests that dereference the result rely on the item having been published.
    std::optional<VexaItem> published(const std::string& id) const {
        const auto document = read<VexaItemsDocument>(paths().vexaItems());
        if (!document) return std::nullopt;
        for (const auto& i : document->items) {
            if (i.id == id) return i;
        }
        return std::nullopt;
    }
    // None means that no presence document exists, which is how the start-up test tells that the
    // worker has not begun.
    std::optional<Date> heartbeat() const {
        const auto presence = read<AppPresence>(paths().presence(AppID::vexa));
        return presence ? std::optional(presence->heartbeat) : std::nullopt;
    }
    std::optional<double> liveTs() const {
        const auto live = read<VexaLiveDocument>(paths().vexaLive());
        return live ? std::optional(live->ts) : std::nullopt;
    }
    // The heartbeat read back falls on a whole second, so expected times are floored before they
    // are compared.
    static Date whole(Date date) { return std::chrono::floor<std::chrono::seconds>(date); }

    // Members are destroyed in reverse order: the service goes before the controller and the
    // store, and the bar and the defaults these were built with outlive them.
    FakeDefaults defaults;
    FakeStatusBar bar;
    std::shared_ptr<MenuBarItemStore> store;
    std::shared_ptr<StatusItemController> controller;
    std::unique_ptr<LinkService> service;
    std::vector<MetricIDSet> demands;
    std::vector<std::string> panels;
    // The domains of both items. The hidden "mbi-net" contributes its network domain too, so
    // hiding an item does not take its metrics out of the demand.
    const MetricIDSet configured{MetricID::cpu, MetricID::network};
};

// Steps the queue and the main thread separately instead of calling settle(), since settle() would
// run through the handovers whose order is being checked.
TEST_F(LinkServiceTest, StartsWorkerThenItemsThenInboxAndArmsTheHeartbeatLast) {
    // Left in the inbox before the start, so that the first inbox pass has a command to run.
    CommandSender::send(paths(), AppID::vintry, AppID::vexa, Operation::openPanel("mbi-cpu"), *center);
    service->start();
    EXPECT_TRUE(service->started());
    EXPECT_FALSE(fs::exists(paths().presence(AppID::vexa)));  // nothing happens on the main thread

    queue->runUntilIdle();  // the worker's start
    EXPECT_TRUE(heartbeat());
    EXPECT_FALSE(fs::exists(paths().vexaItems()));
    EXPECT_TRUE(queue->timers().empty());

    mainPoster->drain();  // the items publication, handed back to the worker
    // The revision is counted on the main thread when the items are handed over, while the file
    // still waits for the worker's next turn.
    EXPECT_EQ(service->registryRevision(), 1u);
    EXPECT_FALSE(fs::exists(paths().vexaItems()));

    queue->runUntilIdle();  // the items, then the first inbox pass
    EXPECT_TRUE(published("mbi-cpu"));
    EXPECT_EQ(result("vintry", 1), "ok");
    EXPECT_EQ(panels, std::vector<std::string>{"mbi-cpu"});
    // The inbox pass alone does not arm the heartbeat; one more turn of the main thread is needed
    // before the timer appears.
    EXPECT_TRUE(queue->timers().empty());

    mainPoster->drain();
    ASSERT_EQ(queue->timers().size(), 1u);
    EXPECT_EQ(queue->timers()[0].period, 30);
    EXPECT_EQ(queue->timers()[0].leeway, 5);

    // A second start must change nothing: no second timer, and no work left over in the queue.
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
    // Start-up has already reported demand, so the scans are counted from here.
    const auto reports = demands.size();

    // Advancing the queue also moves the clock they share. 29.5 seconds stop just short of the
    // 30-second period, and the next 0.5 completes it.
    queue->advance(29.5);
    mainPoster->drain();
    EXPECT_EQ(heartbeat(), whole(started));
    EXPECT_EQ(demands.size(), reports);

    queue->advance(0.5);
    mainPoster->drain();
    EXPECT_EQ(heartbeat(), whole(started + 30s));
    // Nobody subscribes here, so the demand has not changed; a scan reports it all the same,
    // exactly once.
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
    // Presence and subscription were both stamped with the current time, so the expiry lies a full
    // 90 seconds ahead.
    ASSERT_EQ(service->subscriptionExpiry(), clock->now() + 90s);
    EXPECT_EQ(demands.back(), configured);

    MetricsFrame frame(dateFromSecondsSince1970(1'700'000'000.5));
    service->update(frame);
    settle();
    EXPECT_EQ(liveTs(), 1'700'000'000.5);
    const auto posted = posts();

    // Within the second the worker drops it.
    clock->advance(0.4);
    // This frame is 0.5 seconds younger than the first, and its time moves from second 000 to 001.
    // It is dropped even so: a new whole second is not enough, and neither the file nor the number
    // of posts changes.
    service->update(MetricsFrame(dateFromSecondsSince1970(1'700'000'001.0)));
    settle();
    EXPECT_EQ(liveTs(), 1'700'000'000.5);
    EXPECT_EQ(posts(), posted);

    // The expiry passes between two scans: the next frame clears it and reports an empty demand,
    // once.
    demands.clear();
    // Sets the clock exactly to the expiry, which already counts as expired. The queue is not
    // advanced, so no scan runs and the frame itself has to notice.
    clock->setNow(*service->subscriptionExpiry());
    service->update(MetricsFrame(clock->now()));
    service->update(MetricsFrame(clock->now()));
    // The inner braces stand for one empty set, so this expects a single report of no demand, not
    // the absence of reports. The second frame adds none, because the expiry is already cleared.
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

    // The scan comes 30 seconds later, well inside the 90 seconds of the subscription, so it is
    // the missing file that clears the demand and not the expiry.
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
        // What the status bar shows after the command.
        bool cpuShown;
        // What the store keeps. It differs from cpuShown when an item is hidden for this run only.
        bool cpuStored;
    };
    // The first three rows send the same hide and differ in the sender alone: ferrow leaves the
    // stored setting true, while other senders, known or not, turn it off. The "ignored" rows must
    // leave both values as they were.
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
        // A fresh harness, store and bar for each row, so that an item hidden by one row does not
        // carry over to the next.
        LinkHarness h;
        FakeDefaults defaults;
        FakeStatusBar bar;
        std::shared_ptr<MenuBarItemStore> store;
        const auto controller = makeController(defaults, bar, *h.clock, store);
        LinkService service(controller, h.environment());
        // Called directly on a service that was never started, so neither inbox nor gate takes
        // part and the answer is the handler's own.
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

    // Gives up the fixture's reference. The answer "error:stopped" is possible because the service
    // does not keep the controller alive itself.
    controller.reset();
    EXPECT_EQ(service->execute(Command{4, AppID::ferrow, Operation::setVisible("mbi-cpu", true)}), "error:stopped");
}

TEST_F(LinkServiceTest, ACommandFromTheInboxRepublishesTheItems) {
    service->start();
    settle();
    ASSERT_TRUE(published("mbi-cpu")->visible);
    CommandSender::send(paths(), AppID::ferrow, AppID::vexa, Operation::setVisible("mbi-cpu", false), *center);
    // Lets the coalescing delay after the sender's notification run out; settle() alone does not
    // move this timer, and the worker would not look at the inbox.
    timer->advance(0.02);
    settle();
    EXPECT_EQ(result("ferrow", 1), "ok");
    EXPECT_FALSE(published("mbi-cpu")->visible);
    // Hiding on ferrow's command also makes ferrow the owner of the item's visibility, and the
    // republished document says so.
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
    // The three revisions are taken at once by the caller, before the worker has run.
    EXPECT_EQ(service->registryRevision(), revision + 3);
    EXPECT_EQ(demands, (std::vector<MetricIDSet>{{}, {}, {}}));
    settle();
    // Three publications give three posts: they are not merged, although the items did not change
    // between them.
    EXPECT_EQ(posts(), posted + 3);

    // With the controller gone there is nothing to publish, so the call must not use up a
    // revision.
    controller.reset();
    service->publishItems();
    EXPECT_EQ(service->registryRevision(), revision + 3);
}

TEST_F(LinkServiceTest, StopReportsAnEmptyDemandOnceAndStopsTheWorker) {
    // Stopping a service that never started still reports the empty demand, and the service can be
    // started afterwards.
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
    // Four heartbeat periods. The presence must still carry the time from before them, which is
    // the clock's present time less 120 seconds.
    queue->advance(120);
    EXPECT_EQ(heartbeat(), whole(clock->now() - 120s));  // no heartbeat after stop
}

TEST_F(LinkServiceTest, AStopDuringStartUpLeavesNoTimerAndNoItems) {
    service->start();
    queue->runUntilIdle();
    // The worker has started, but its reply still waits for the main thread. When that reply is
    // finally run it must notice the stop, or it would publish the items and go on to arm the
    // timer.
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
    // Drops the empty demand that stop() itself reported, so that whatever turns up next could
    // only come from the waiting scan report.
    demands.clear();
    mainPoster->drain();
    EXPECT_TRUE(demands.empty());
    EXPECT_FALSE(service->subscriptionExpiry());
}

// The link at its usual place, the shared container in the data folder, where a sibling that
// follows the suite's writer made every folder and file under umask 002: group-writable, through
// the group of the user's own. The link takes that tree as it is and runs the sibling's command;
// a container that others could write turns the link off instead, with one line, and nothing is
// written anywhere.
TEST_F(LinkServiceTest, ASiblingUnderUmask002IsHeardAndAContainerOthersCanWriteTurnsTheLinkOff) {
    const passwd* me = ::getpwuid(::geteuid());
    const auto own = ostrellink::lookUpGroup(::getegid());
    // The test needs a primary group that holds this user alone; with other members,
    // group-writable folders would really be open to other accounts.
    if (!me || !own || !ostrellink::isPrivateGroup(*own, ::geteuid(), me->pw_name)) {
        GTEST_SKIP() << "this user's primary group holds other accounts too";
    }
    // The refused mode has to come first. Both rounds share one store, and the accepted round
    // makes "mbi-net" visible for good, which would spoil the check that a refused link leaves it
    // hidden.
    for (const mode_t containerMode : {mode_t{0777}, mode_t{0775}}) {
        SCOPED_TRACE(containerMode);
        const fs::path data = root.path() / ("data" + std::to_string(containerMode));
        const fs::path container = data / LinkRootResolver::suiteGroupID;
        const LinkPaths tree{container};
        {
            // Folders requested with 0777 come out as 0775 under this mask. The mask belongs to
            // the whole process, so it is put back before the service writes anything.
            const mode_t saved = ::umask(002);
            fs::create_directories(tree.inbox(AppID::vexa).parent_path());
            fs::create_directories(tree.apps());
            CommandSender::send(tree, AppID::vintry, AppID::vexa, Operation::setVisible("mbi-net", true), *center);
            ::umask(saved);
        }
        // Set explicitly, because the mask above has already taken the write bit for others away
        // and the 0777 round needs it back.
        ASSERT_EQ(::chmod(container.c_str(), containerMode), 0);
        struct stat inbox {};
        ASSERT_EQ(::stat(tree.inbox(AppID::vexa).parent_path().c_str(), &inbox), 0);
        ASSERT_EQ(inbox.st_mode & 0777, 0775u);

        auto e = environment();
        // OSTRELLINK_ROOT is left out on purpose: with it, the service would use the harness's
        // root instead of the container in the data folder.
        e.variables = {{"XDG_DATA_HOME", data.string()}, {"HOME", root.path().string()}};
        service.reset();
        gate->released = false;
        // A capture of its own for each round, so that a refusal logged in the first is not
        // counted in the second.
        ostrellink::testing::LogCapture library;
        service = std::make_unique<LinkService>(controller, e);
        controller->onChange = [this] { service->publishItems(); };
        service->start();
        settle();

        const bool on = containerMode == 0775;
        const auto ack = read<AckDocument>(tree.ack(AppID::vexa));
        EXPECT_EQ(ack && ack->senders.contains("vintry") && ack->senders.at("vintry").results.at(0).result == "ok", on);
        EXPECT_EQ(store->items()[1].visible, on);
        EXPECT_EQ(fs::exists(tree.presence(AppID::vexa)), on);
        EXPECT_FALSE(fs::exists(LinkPaths::fallbackRoot()));
        std::vector<std::string> refusals;
        for (const auto& line : library.messages(LinkLog::linkCategory)) {
            if (line.find(" refused: ") != std::string::npos) refusals.push_back(line);
        }
        if (on) {
            EXPECT_EQ(refusals, std::vector<std::string>{});
        } else {
            EXPECT_EQ(refusals, std::vector<std::string>{"Link root " + container.string() +
                                                         " refused: it is writable by other users; nothing of the "
                                                         "link is read or written there"});
        }
        service->stop();
        settle();
    }
}

// What can stand where a folder of the link should be, put there before the link starts. The
// link root is a folder of its own here, so that the root can be replaced too.
struct SharedFolderCase {
    const char* place;     // below the link root; "" for the root itself
    const char* obstacle;  // "link", "fifo", "foreign" or "writable"
};

// Runs the fixture against a root one level further down, so that the root itself can be a link, a
// FIFO or a folder with the wrong owner or mode.
class LinkSharedFolderTest : public LinkServiceTest, public ::testing::WithParamInterface<SharedFolderCase> {
protected:
    void SetUp() override {
        LinkServiceTest::SetUp();
        auto e = environment();
        e.variables["OSTRELLINK_ROOT"] = tree.root.string();
        // The service made for the usual root goes, and releases the shared gate as it does.
        service.reset();
        // A gate left released answers none without running the work, and the new service's
        // commands would never reach the controller.
        gate->released = false;
        service = std::make_unique<LinkService>(controller, e);
        controller->onChange = [this] { service->publishItems(); };
    }

    // The place and what is below it stand in the way of these documents.
    bool blocks(const fs::path& document) const {
        // An empty place means the root, which blocks all the documents below it.
        const fs::path at = GetParam().place[0] == '\0' ? tree.root : tree.root / GetParam().place;
        const auto relative = document.lexically_relative(at);
        // Compares the paths as text, without following links on disk. For the place "a/b", the
        // document "a/b/x" becomes "x" and is blocked, while "a/c/x" becomes "../c/x" and is not.
        return !relative.empty() && *relative.begin() != "..";
    }

    const ostrellink::LinkPaths tree{root.path() / "root"};
    // The target of the symbolic links. It must end up with nothing but the file put there at the
    // start, which shows that nothing was written through a link.
    const fs::path victim = root.path() / "victim";
};

TEST_P(LinkSharedFolderTest, IsRefusedWithOneLineAndTheSoundFoldersKeepWorking) {
    const auto& c = GetParam();
    fs::create_directory(victim);
    ostrellink::testing::put(victim / "kept.json", "kept");
    fs::create_directory(tree.root);
    // Mode 0700 whatever the umask, so that the root gives no reason for a refusal unless it is
    // the place under test.
    fs::permissions(tree.root, fs::perms::owner_all);
    const fs::path at = c.place[0] == '\0' ? tree.root : tree.root / c.place;
    if (at != tree.root) fs::create_directories(at.parent_path());
    const std::string obstacle = c.obstacle;
    if (obstacle == "foreign" && ::geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
    // Only the root exists at this point and has to make way; for other places the path is
    // missing, and removing a missing path does nothing.
    if (obstacle == "link" || obstacle == "fifo") fs::remove(at);
    if (obstacle == "link") fs::create_symlink(victim, at);
    if (obstacle == "fifo") {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    }
    if (obstacle == "foreign" || obstacle == "writable") {
        fs::create_directories(at);
        // The mode is set by chmod because the umask could strip bits at creation. A foreign
        // folder gets 0700, which leaves its owner as the one ground for refusing it.
        ASSERT_EQ(::chmod(at.c_str(), obstacle == "foreign" ? 0700 : 0777), 0);
        if (obstacle == "foreign") {
            ASSERT_EQ(::chown(at.c_str(), 4242, 4242), 0);
        }
    }
    // A sibling's command, where its inbox can still be reached.
    if (!blocks(tree.inbox(AppID::vexa))) {
        CommandSender::send(tree, AppID::vintry, AppID::vexa, Operation::setVisible("mbi-net", true), *center);
    }

    service->start();
    settle();
    // Gives the service a second occasion to meet the refused folder; the log must still hold a
    // single line.
    service->publishItems();
    timer->advance(0.02);
    settle();

    const std::string why = obstacle == "link"      ? "it is a symbolic link"
                            : obstacle == "fifo"    ? "it is a FIFO"
                            : obstacle == "foreign" ? "it belongs to another user"
                                                    : "it is writable by other users";
    const std::string line = std::string(at == tree.root ? "Link root " : "Link folder ") + at.string() +
                             " refused: " + why + "; nothing of the link is read or written there";
    std::vector<std::string> refusals;
    for (const auto& message : libraryLog.messages(ostrellink::LinkLog::linkCategory)) {
        if (message.find(" refused: ") != std::string::npos) refusals.push_back(message);
    }
    EXPECT_EQ(refusals, std::vector<std::string>{line});

    // Whatever the refused folder is, the documents elsewhere are written and the command runs.
    EXPECT_EQ(fs::exists(tree.presence(AppID::vexa)), !blocks(tree.presence(AppID::vexa)));
    EXPECT_EQ(fs::exists(tree.vexaItems()), !blocks(tree.vexaItems()));
    // A command needs both its inbox and the place for its result. When the acks alone are
    // blocked, the command can be read but must not run, since its result could not be recorded.
    const bool runs = !blocks(tree.inbox(AppID::vexa)) && !blocks(tree.ack(AppID::vexa));
    const auto ack = blocks(tree.ack(AppID::vexa)) ? std::nullopt : read<AckDocument>(tree.ack(AppID::vexa));
    const bool ran = ack && ack->senders.contains("vintry") && ack->senders.at("vintry").results.size() == 1 &&
                     ack->senders.at("vintry").results[0].result == "ok";
    EXPECT_EQ(ran, runs);
    EXPECT_EQ(store->items()[1].visible, runs);

    service->stop();
    settle();
    // The service is destroyed before the folders are inspected, so writes made while it shuts
    // down would be seen as well.
    service.reset();
    EXPECT_EQ(ostrellink::testing::names(victim), std::vector<std::string>{"kept.json"});
    EXPECT_EQ(ostrellink::testing::contents(victim / "kept.json"), "kept");
    if (obstacle == "foreign" || obstacle == "writable") {
        EXPECT_EQ(ostrellink::testing::names(at), std::vector<std::string>{});
    }
}

// Eight places with four obstacles each give 32 cases. The cases keep bare pointers, which stay
// valid because they point to string literals.
std::vector<SharedFolderCase> sharedFolderCases() {
    std::vector<SharedFolderCase> cases;
    for (const char* place : {"", "OstrelLink", "OstrelLink/v1", "OstrelLink/v1/apps", "OstrelLink/v1/vexa",
                              "OstrelLink/v1/acks", "OstrelLink/v1/inbox", "OstrelLink/v1/subscriptions"}) {
        for (const char* obstacle : {"link", "fifo", "foreign", "writable"}) cases.push_back({place, obstacle});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryLinkFolder, LinkSharedFolderTest, ::testing::ValuesIn(sharedFolderCases()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "fifo"
                             // at "OstrelLink/v1" becomes "fifo_at_OstrelLink_v1", and the root,
                             // whose place is empty, gives "fifo_at_".
                             std::string name = std::string(info.param.obstacle) + "_at_" + info.param.place;
                             for (char& ch : name) {
                                 // The cast is needed because std::isalnum is undefined for
                                 // negative values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Many senders outside the suite, one command each, as a program that varies "from" leaves them.
TEST_F(LinkServiceTest, AFloodOfOneCommandSendersDoesNotStopTheLink) {
    ostrellink::InboxDocument inbox;
    for (int i = 0; i < 3000; ++i) {
        // All of them use sequence number 1; they remain separate commands because numbers are
        // counted per sender.
        inbox.commands.push_back(Command{1, AppID{"sender-" + std::to_string(i)}, Operation::openPanel("mbi-cpu")});
    }
    // Written as one document before the sibling sends, so that its command joins an inbox that is
    // already full of others.
    ostrellink::AtomicFileWriter::write(inbox, paths().inbox(AppID::vexa));
    CommandSender::send(paths(), AppID::vintry, AppID::vexa, Operation::setVisible("mbi-net", true), *center);

    service->start();
    settle();
    // Each sender has an allowance of its own, and the pass's bound on senders outside the suite
    // is not reached; the sibling is not held back.
    EXPECT_EQ(gate->calls, 3001);
    EXPECT_EQ(result("vintry", 1), "ok");
    EXPECT_TRUE(store->items()[1].visible);
    const auto ack = read<AckDocument>(paths().ack(AppID::vexa));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->senders.size(), 3001u);
    // The ack has an entry for each of the 3001 senders and still has to fit the size limit for
    // link documents.
    EXPECT_LE(fs::file_size(paths().ack(AppID::vexa)), ostrellink::LinkFile::maximumDocumentSize);

    // The next real command is handled at once.
    clock->advance(1);
    CommandSender::send(paths(), AppID::vintry, AppID::vexa, Operation::setVisible("mbi-net", false), *center);
    timer->advance(0.02);
    settle();
    EXPECT_EQ(result("vintry", 2), "ok");
    EXPECT_FALSE(store->items()[1].visible);
    // One call more than the 3001 before: the new command ran, and none of the earlier ones ran a
    // second time.
    EXPECT_EQ(gate->calls, 3002);
}

}  // namespace
}  // namespace vexa::testing
