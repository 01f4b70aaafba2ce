#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OstrelLink/Command.h"
#include "OstrelLink/Documents.h"
#include "OstrelLink/InboxProcessor.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkNotifier.h"
#include "OstrelLink/LinkPaths.h"
#include "OstrelLink/LinkTimer.h"
#include "OstrelLink/NotificationCenter.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/Log.h"
#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

/// How the link worker has a command run on the main thread and waits for its answer.
class MainThreadGate {
public:
    virtual ~MainThreadGate() = default;
    /// Called on the worker: runs `work` on the main thread and returns its answer; none, without
    /// running it, once the gate is released.
    virtual std::optional<std::string> call(std::function<std::string()> work) = 0;
    /// Called on the main thread: every waiting and later call returns none at once, so that the
    /// worker can be joined from the main thread.
    virtual void release() = 0;
};

/// The real gate: posts the work to the main thread and blocks the worker until it has run.
class PostingMainThreadGate final : public MainThreadGate {
public:
    explicit PostingMainThreadGate(std::shared_ptr<MainPoster> mainPoster);
    std::optional<std::string> call(std::function<std::string()> work) override;
    void release() override;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable answered;
        bool released = false;
    };
    std::shared_ptr<MainPoster> mainPoster_;
    // Shared with the posted work, which may run after the gate is gone.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

/// What the suite link runs on. The program builds the live one; tests put a manual queue, a
/// manual main poster, an inline gate, a fake clock, an in-process notification center and a
/// temporary root (through "OSTRELLINK_ROOT" in `variables`) here.
struct LinkServiceEnvironment {
    /// The worker's own serial queue: all of the link's file work runs on it.
    std::shared_ptr<SerialQueue> queue;
    /// Back to the main thread.
    std::shared_ptr<MainPoster> mainPoster;
    /// The worker's waits for command handlers; made from `mainPoster` when none is given.
    std::shared_ptr<MainThreadGate> mainThread;
    /// Wall time for documents and subscription freshness, uptime for the live throttle and the
    /// inbox's rate limit.
    std::shared_ptr<const Clock> clock;
    /// Carries the change notification between the apps of the suite.
    std::shared_ptr<ostrellink::NotificationCenter> notifications;
    /// Where the change notification's coalescing waits.
    std::shared_ptr<ostrellink::LinkTimer> timer;
    /// The process's environment, for the root's override.
    ostrellink::LinkEnvironment variables;
    /// The program's short version; "0.0.1" is published without one.
    std::optional<std::string> version;
    std::int32_t pid = 0;
};

/// All of the link's file work: the root, the presence heartbeat, the items and live documents,
/// inbox passes and the scan of the siblings' live subscriptions, with the change notification
/// after its writes. Every operation runs on the environment's queue, one at a time; the link
/// service enters them only through tasks posted there. During an inbox pass the worker waits on
/// the main thread once per command.
class LinkWorker : public std::enable_shared_from_this<LinkWorker> {
public:
    /// Runs a command on the main thread and returns its result text.
    using CommandHandler = std::function<std::string(const ostrellink::Command&)>;
    /// The latest expiry of a valid live subscription, or none; called after every scan.
    using SubscriptionsChanged = std::function<void(std::optional<Date>)>;

    static constexpr const char* liveTopic = "vexa.live";
    /// How old a subscriber's presence heartbeat may be for its subscription to count.
    static constexpr double subscriberFreshness = 90;
    /// Seconds of uptime between two live writes.
    static constexpr double liveInterval = 1.0;
    static constexpr const char* fallbackVersion = "0.0.1";
    static const std::vector<std::string>& capabilities();

    explicit LinkWorker(LinkServiceEnvironment environment);
    ~LinkWorker();
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    /// Chooses the root, clears abandoned temporary files from the folders it writes, prepares the
    /// inbox, listens for the change notification, writes the first heartbeat and scans. A root
    /// that is not a folder of this user's alone is refused (logged by the library) and the link
    /// stays off; a refused folder below it stops only the documents inside it.
    void start(CommandHandler handler, SubscriptionsChanged subscriptionsChanged);
    /// Forgets the root, the inbox and the subscription and stops listening; calls nothing.
    void stop();
    /// The heartbeat and the scan after it, through one opening of the link's folders.
    void heartbeat();
    /// Writes the items document only when `revision` is newer than the last one accepted.
    void publish(const ostrellink::VexaItemsDocument& document, std::uint64_t revision);
    /// One inbox pass, after a subscription scan.
    void process();
    void refreshSubscriptions();
    /// Writes the live document while a subscription is unexpired, at most once a second.
    void publishLive(const ostrellink::VexaLiveDocument& document);

    /// From any thread: a scan under way ends before its next document, and heartbeats, scans and
    /// inbox passes do nothing until `clearStopRequest`. Lets the service join the worker's thread
    /// promptly.
    void requestStop() { stopping_ = true; }
    /// Called by the owner before it queues a start, on its own thread: a stop asked for while
    /// that start still waits in the queue is then not undone by it.
    void clearStopRequest() { stopping_ = false; }

    /// From any thread: queues one inbox pass (`delay` seconds from now), unless one is already
    /// queued and has not started. A burst of notifications therefore never queues more than one
    /// further pass.
    void requestPass(double delay = 0);

    const std::optional<ostrellink::LinkPaths>& paths() const { return paths_; }
    const std::optional<Date>& subscriptionExpiry() const { return subscriptionExpiry_; }

private:
    // What one subscription document said, kept while the file stays the same version.
    struct SeenSubscription {
        ostrellink::LinkFile::FileStamp stamp;
        // The subscriber, when the document is a valid live subscription of its file's app.
        std::optional<ostrellink::AppID> subscriber;
    };
    // What one presence document said, likewise.
    struct SeenPresence {
        ostrellink::LinkFile::FileStamp stamp;
        // The heartbeat, when the document is the valid presence of its file's app.
        std::optional<Date> heartbeat;
    };

    void notifyChange();
    void writePresence(const ostrellink::LinkFolder& versionRoot);
    void scan(const ostrellink::LinkFolder* versionRoot);
    std::optional<Date> candidateExpiry(const ostrellink::LinkFolder& subscriptions,
                                        std::optional<ostrellink::LinkFolder>& apps,
                                        const ostrellink::LinkFolder& versionRoot, const std::string& name, Date now,
                                        std::map<std::string, SeenSubscription>& seenSubscriptions,
                                        std::map<std::string, SeenPresence>& seenPresences);
    // Logs an error line of an inbox pass, unless the same line was logged for the same version of
    // the inbox since the last pass that had nothing to report.
    void logInboxError(const std::string& message);

    LinkServiceEnvironment environment_;
    // Not owned: the queue's tasks hold the worker, never the other way round.
    std::weak_ptr<SerialQueue> queue_;

    std::unique_ptr<ostrellink::LinkObservation> observation_;
    std::optional<ostrellink::LinkPaths> paths_;
    std::optional<ostrellink::InboxProcessor> processor_;
    CommandHandler handler_;
    std::optional<Date> subscriptionExpiry_;
    SubscriptionsChanged subscriptionsChanged_;
    double lastLive_ = -std::numeric_limits<double>::infinity();
    std::uint64_t lastRegistryRevision_ = 0;
    std::atomic<bool> passPending_{false};
    std::atomic<bool> stopping_{false};
    std::map<std::string, SeenSubscription> seenSubscriptions_;
    std::map<std::string, SeenPresence> seenPresences_;
    // The inbox error lines logged since the last clean pass, with the inbox's version then.
    std::vector<std::pair<std::string, std::optional<ostrellink::LinkFile::FileStamp>>> inboxErrors_;
    Logger logger_{"vaz.uvarudorerur.vexa", "link"};
};

}  // namespace vexa
