#include "Vexa/Link/LinkService.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vexa {

using ostrellink::AppID;
using ostrellink::Command;
using ostrellink::Operation;

namespace {

constexpr const char* okResult = "ok";
constexpr const char* ignoredResult = "ignored";
constexpr const char* stoppedResult = "error:stopped";

std::atomic<bool> abandonedAQueue{false};

// Queues whose thread did not finish within the bound: never destroyed, since destroying one joins
// its thread. Reachable from here, so leak checkers do not count them.
void abandonQueue(std::shared_ptr<SerialQueue> queue) {
    static auto* mutex = new std::mutex;
    static auto* abandoned = new std::vector<std::shared_ptr<SerialQueue>>();
    std::lock_guard lock(*mutex);
    abandoned->push_back(std::move(queue));
    abandonedAQueue = true;
}

}  // namespace

bool LinkService::leftAThreadRunning() { return abandonedAQueue; }

LinkService::LinkService(std::weak_ptr<StatusItemController> controller, LinkServiceEnvironment environment)
    : environment_(std::move(environment)), controller_(std::move(controller)) {
    if (!environment_.mainThread) {
        environment_.mainThread = std::make_shared<PostingMainThreadGate>(environment_.mainPoster);
    }
    worker_ = std::make_shared<LinkWorker>(environment_);
}

LinkService::~LinkService() {
    if (heartbeat_) heartbeat_->cancel();
    // What the worker is doing ends at its next step between documents.
    worker_->requestStop();
    // A pass may be waiting for a command on this thread; it must not wait for a thread that is
    // about to join it.
    environment_.mainThread->release();
    // Then the queue goes, which joins the worker's thread; its tasks hold the worker, which
    // goes with them. A thread that is still held up in one long step of its own once the bound
    // has passed is left to end with the process: the program must be able to quit whatever
    // another program does to the link's files, and every document is replaced in one step, so
    // none is left half written.
    if (dynamic_cast<ThreadSerialQueue*>(environment_.queue.get())) {
        auto reached = std::make_shared<std::promise<void>>();
        auto future = reached->get_future();
        environment_.queue->post([reached] { reached->set_value(); });
        if (future.wait_for(std::chrono::duration<double>(joinBound)) != std::future_status::ready) {
            abandonQueue(std::move(environment_.queue));
        }
    }
    environment_.queue.reset();
}

void LinkService::runOnWorker(std::function<void(LinkWorker&)> work) {
    environment_.queue->post([worker = worker_, work = std::move(work)] { work(*worker); });
}

void LinkService::start() {
    if (startup_) return;
    startup_ = std::make_shared<Startup>();
    const auto task = startup_;
    const auto alive = lifetime_.weak();
    // Nothing here holds the queue: the service alone does, so that dropping it joins the worker.
    const auto mainPoster = environment_.mainPoster;

    auto handler =
        lifetime_.guard([this](const Command& command) { return execute(command); }, std::string(stoppedResult));
    auto subscriptionsChanged = [mainPoster, alive, this](std::optional<Date> expiry) {
        mainPoster->post([alive, this, expiry] {
            if (!alive.lock() || !startup_) return;
            subscriptionExpiry_ = expiry;
            refreshDemand();
        });
    };

    worker_->clearStopRequest();
    runOnWorker([=, this](LinkWorker& worker) mutable {
        worker.start(std::move(handler), std::move(subscriptionsChanged));
        mainPoster->post([=, this] {
            if (task->cancelled || !alive.lock()) return;
            publishItems();
            runOnWorker([=, this](LinkWorker& worker) {
                worker.process();
                mainPoster->post([=, this] {
                    if (task->cancelled || !alive.lock()) return;
                    // The queue fires a new timer at once; the first heartbeat and scan were the
                    // worker's start, so that firing is skipped.
                    heartbeat_ = environment_.queue->repeat(heartbeatInterval, heartbeatLeeway,
                                                            [worker = worker_, first = true]() mutable {
                                                                if (std::exchange(first, false)) return;
                                                                worker->heartbeat();
                                                            });
                });
            });
        });
    });
}

void LinkService::stop() {
    // Whatever the worker is doing ends at its next step; its stop follows.
    worker_->requestStop();
    if (startup_) startup_->cancelled = true;
    startup_.reset();
    if (heartbeat_) heartbeat_->cancel();
    heartbeat_.reset();
    subscriptionExpiry_.reset();
    if (onDemandChange) onDemandChange({});
    runOnWorker([](LinkWorker& worker) { worker.stop(); });
}

void LinkService::update(const MetricsFrame& frame) {
    if (!subscriptionExpiry_) return;
    if (*subscriptionExpiry_ > environment_.clock->now()) {
        const auto controller = controller_.lock();
        if (!controller) return;
        runOnWorker([document = controller->liveDocument(frame)](LinkWorker& worker) { worker.publishLive(document); });
        return;
    }
    subscriptionExpiry_.reset();
    if (onDemandChange) onDemandChange({});
}

void LinkService::publishItems() {
    const auto controller = controller_.lock();
    if (!controller) return;
    auto document = controller->registry();
    refreshDemand();
    const auto revision = ++registryRevision_;
    // Such tasks may reach the worker in any order; it writes only a newer revision.
    runOnWorker([document = std::move(document), revision](LinkWorker& worker) { worker.publish(document, revision); });
}

void LinkService::refreshDemand() {
    const bool live = subscriptionExpiry_ && *subscriptionExpiry_ > environment_.clock->now();
    if (!onDemandChange) return;
    if (!live) return onDemandChange({});
    const auto controller = controller_.lock();
    onDemandChange(controller ? controller->configuredMetricIDs() : MetricIDSet{});
}

std::string LinkService::execute(const Command& command) {
    const auto controller = controller_.lock();
    if (!controller) return stoppedResult;
    const auto applied = std::visit(
        [&](const auto& op) -> std::optional<bool> {
            using Case = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<Case, Operation::SetVisible>) {
                // The sibling menu-bar manager's show or hide is its own, for this run only;
                // anyone else's stands for the user's and is saved.
                const auto owner = command.from == AppID::ferrow ? VisibilityOwner::ferrow : VisibilityOwner::user;
                return controller->setVisible(op.item, op.visible, owner);
            } else if constexpr (std::is_same_v<Case, Operation::SetVisibilityOwner>) {
                return controller->setVisibilityOwner(op.item, op.owner);
            } else if constexpr (std::is_same_v<Case, Operation::OpenPanel>) {
                return controller->openPanel(op.item);
            } else {
                return std::nullopt;
            }
        },
        command.op.value());
    return applied.value_or(false) ? okResult : ignoredResult;
}

}  // namespace vexa
