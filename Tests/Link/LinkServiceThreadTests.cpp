// The service on real threads: the worker's own queue, and this test's thread as the main thread.
// Nothing sleeps; each wait ends as soon as its condition holds, with a generous bound that only
// turns a hang into a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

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

constexpr auto bound = 20s;

/// The main thread's queue: other threads post, the test's thread runs what arrives.
class ThreadMainLoop final : public MainPoster {
public:
    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        arrived_.notify_all();
    }

    /// Runs arriving tasks until `done` holds, and none after; false when the bound passes first.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        std::unique_lock lock(mutex_);
        while (true) {
            // Looked at with a task in hand: a task that arrived once `done` held stays queued.
            if (done()) return true;
            if (tasks_.empty()) {
                if (std::chrono::steady_clock::now() >= deadline) return false;
                // Files change on the worker without a task for this thread: look again soon.
                arrived_.wait_for(lock, 10ms);
                continue;
            }
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    /// Runs whatever is queued now.
    void drain() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;
};

/// The real gate, counting the worker's waits.
class CountingGate final : public MainThreadGate {
public:
    explicit CountingGate(std::shared_ptr<MainPoster> main) : inner_(std::move(main)) {}
    std::optional<std::string> call(std::function<std::string()> work) override {
        ++waits;
        return inner_.call(std::move(work));
    }
    void release() override { inner_.release(); }

    std::atomic<int> waits{0};

private:
    PostingMainThreadGate inner_;
};

class LinkServiceThreadTest : public ::testing::Test, public LinkHarness {
protected:
    void SetUp() override {
        const auto document = encodeMenuBarItemsDocument({item("mbi-cpu", {MetricPart::cpuTotal})});
        ASSERT_TRUE(document);
        defaults.seed(std::string(MenuBarItemStore::documentKey), Defaults::Data(document->begin(), document->end()));
        store = std::make_shared<MenuBarItemStore>(defaults);
        controller = std::make_shared<StatusItemController>(
            store, bar, Clock::system(), Locale{},
            [](const StatusRenderModel& model) -> std::shared_ptr<const StatusImage> {
                return std::make_shared<RecordedImage>(model);
            });

        auto e = environment();
        e.queue = std::make_shared<ThreadSerialQueue>("link-test");
        e.mainPoster = loop;
        e.mainThread = realGate;
        e.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &Clock::system());
        service = std::make_unique<LinkService>(controller, e);
        // As the delegate wires it: a command's change republishes the items from inside the pass.
        controller->onChange = [this] { service->publishItems(); };
    }

    bool itemShown(const std::string& id) const {
        const auto document = read<VexaItemsDocument>(paths().vexaItems());
        return document && !document->items.empty() && document->items.front().id == id &&
               document->items.front().visible;
    }

    FakeDefaults defaults;
    FakeStatusBar bar;
    std::shared_ptr<MenuBarItemStore> store;
    std::shared_ptr<StatusItemController> controller;
    std::shared_ptr<ThreadMainLoop> loop = std::make_shared<ThreadMainLoop>();
    std::shared_ptr<CountingGate> realGate = std::make_shared<CountingGate>(loop);
    std::unique_ptr<LinkService> service;
};

TEST_F(LinkServiceThreadTest, ACommandThatRepublishesTheItemsWhileTheWorkerWaitsFinishes) {
    CommandSender::send(paths(), AppID::ferrow, AppID::vexa, Operation::setVisible("mbi-cpu", false), *center);
    service->start();
    ASSERT_TRUE(loop->runUntil(
        [&] { return result("ferrow", 1) == "ok" && fs::exists(paths().vexaItems()) && !itemShown("mbi-cpu"); }));
    EXPECT_EQ(realGate->waits, 1);
    service->stop();
    service.reset();  // joins the worker
}

TEST_F(LinkServiceThreadTest, DestroyingTheServiceWhileTheWorkerWaitsOnTheMainThreadReleasesIt) {
    CommandSender::send(paths(), AppID::ferrow, AppID::vexa, Operation::setVisible("mbi-cpu", false), *center);
    service->start();
    // Serve the main thread until the pass asks it to run the command, then stop serving it.
    ASSERT_TRUE(loop->runUntil([&] { return realGate->waits == 1; }));

    service->stop();
    service.reset();  // must not wait for the main thread, which is this one
    EXPECT_EQ(result("ferrow", 1), "error:stopped");

    // The command's task still reaches the main thread, and does nothing there.
    loop->drain();
    EXPECT_TRUE(bar.item(StatusItemController::autosaveName("mbi-cpu"))->isVisible());
}

}  // namespace
}  // namespace vexa::testing
