#include "Vexa/Link/LinkWorker.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkLog.h"
#include "OstrelLink/LinkRootResolver.h"
#include "OstrelLink/SubscriptionDocument.h"

namespace vexa {

namespace fs = std::filesystem;
using namespace ostrellink;

namespace {

// Link errors carry their domain and code; anything else only its message. Bounded so that the
// line it goes into, format included, stays within the library's bound on a message.
std::string describe(const std::exception& error) {
    constexpr std::size_t formatRoom = 64;
    if (const auto* link = dynamic_cast<const LinkError*>(&error)) {
        return LinkLog::bounded(link->domain() + " " + std::to_string(link->code()) + ": " + link->what(),
                                LinkLog::maximumMessageLength - formatRoom);
    }
    return LinkLog::bounded(error.what(), LinkLog::maximumMessageLength - formatRoom);
}

// Inbox error lines remembered at once: a few kinds of failure of one inbox.
constexpr std::size_t inboxErrorsKept = 8;

// A refused link folder was logged where it was refused, once; the failures it causes are not
// logged again every time.
bool isRefusedFolder(const std::exception& error) {
    const auto* link = dynamic_cast<const LinkError*>(&error);
    return link && link->domain() == LinkError::unsafeFolderDomain;
}

// The names in a folder, without "." and "..".
std::vector<std::string> entryNames(const LinkFolder& folder) {
    std::vector<std::string> names;
    const int fd = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Hands memory that a pass freed back to the system, where the allocator keeps it otherwise.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace

PostingMainThreadGate::PostingMainThreadGate(std::shared_ptr<MainPoster> mainPoster)
    : mainPoster_(std::move(mainPoster)) {}

std::optional<std::string> PostingMainThreadGate::call(std::function<std::string()> work) {
    struct Answer {
        std::optional<std::string> text;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    {
        std::lock_guard lock(state_->mutex);
        if (state_->released) return std::nullopt;
    }
    mainPoster_->post([state = state_, answer, work = std::move(work)] {
        {
            // Release happens on this same thread, so it cannot slip in between this check and
            // the work.
            std::lock_guard lock(state->mutex);
            if (state->released) return;
        }
        auto text = work();
        {
            std::lock_guard lock(state->mutex);
            answer->text = std::move(text);
            answer->done = true;
        }
        state->answered.notify_all();
    });
    std::unique_lock lock(state_->mutex);
    state_->answered.wait(lock, [&] { return answer->done || state_->released; });
    return answer->done ? answer->text : std::nullopt;
}

void PostingMainThreadGate::release() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->answered.notify_all();
}

const std::vector<std::string>& LinkWorker::capabilities() {
    static const std::vector<std::string> list = {"items",
                                                  "live",
                                                  "inbox.setVisible",
                                                  "inbox.setVisibilityOwner",
                                                  "inbox.openPanel",
                                                  "ferrow.visibilityOverride"};
    return list;
}

LinkWorker::LinkWorker(LinkServiceEnvironment environment)
    : environment_(std::move(environment)), queue_(environment_.queue) {
    // The service owns the queue and joins it; the worker only posts to it.
    environment_.queue.reset();
    if (!environment_.mainThread)
        environment_.mainThread = std::make_shared<PostingMainThreadGate>(environment_.mainPoster);
}

LinkWorker::~LinkWorker() = default;

void LinkWorker::start(CommandHandler handler, SubscriptionsChanged subscriptionsChanged) {
    subscriptionsChanged_ = std::move(subscriptionsChanged);

    const auto& variables = environment_.variables;
    const LinkRoot root = LinkRootResolver::resolve(
        LinkRootResolver::suiteGroupID, variables, LinkPaths::fallbackRoot(),
        [&variables](const std::string& id) { return LinkPaths::appGroupRoot(id, variables); });
    logger_.info("Root %{public}s kind=%{public}s: %{public}s", root.url.string(), toRaw(root.kind), root.reason);
    try {
        // Made here when missing; a root that is no folder of this user's alone is refused, and
        // the link stays off.
        LinkFolder::openRoot(root.url, true);
    } catch (const std::exception& error) {
        // Anything else shows, and is logged, when the documents are written.
        if (isRefusedFolder(error)) return;
    }
    paths_ = LinkPaths{root.url};
    // A writer killed between creating its temporary file and the rename leaves the file behind;
    // these are the folders this app writes.
    for (const auto& folder : {paths_->apps(), paths_->vexaItems().parent_path(), paths_->acks()}) {
        try {
            if (const auto open = LinkFolder::open(paths_->root, folder, false)) {
                AtomicFileWriter::removeAbandonedTemporaryFiles(*open);
            }
        } catch (const std::exception&) {
            // A refused folder was logged, anything else shows when it is written.
        }
    }
    processor_.emplace(root.url, AppID::vexa);
    handler_ = std::move(handler);

    observation_.reset();
    observation_ = LinkNotifier::observe(
        std::nullopt, AppID::vexa,
        [weak = weak_from_this()](const AppID&) {
            if (auto worker = weak.lock()) worker->requestPass();
        },
        environment_.notifications, environment_.timer);

    heartbeat();
}

void LinkWorker::stop() {
    observation_.reset();
    handler_ = nullptr;
    processor_.reset();
    paths_.reset();
    subscriptionExpiry_.reset();
    subscriptionsChanged_ = nullptr;
    seenSubscriptions_.clear();
    seenPresences_.clear();
    inboxErrors_.clear();
}

void LinkWorker::heartbeat() {
    if (!paths_ || stopping_) return;
    std::optional<LinkFolder> versionRoot;
    try {
        versionRoot = LinkFolder::open(paths_->root, paths_->versionRoot(), true);
        if (versionRoot) writePresence(*versionRoot);
    } catch (const std::exception& error) {
        if (!isRefusedFolder(error)) logger_.error("Heartbeat failed: %{public}s", describe(error));
    }
    // Without a version folder the scan finds nothing, as a missing one reads.
    scan(versionRoot ? &*versionRoot : nullptr);
}

void LinkWorker::writePresence(const LinkFolder& versionRoot) {
    const AppPresence presence{1,
                               AppID::vexa,
                               environment_.version.value_or(fallbackVersion),
                               capabilities(),
                               environment_.clock->now(),
                               environment_.pid};
    const auto apps = versionRoot.child(linkFileName(paths_->versionRoot(), paths_->apps()), true);
    if (!apps) throw LinkError::posix(ENOENT, "could not create the folder " + paths_->apps().string());
    AtomicFileWriter::write(presence, *apps, linkFileName(paths_->root, paths_->presence(AppID::vexa)));
}

void LinkWorker::publish(const VexaItemsDocument& document, std::uint64_t revision) {
    if (!paths_) return;
    if (revision <= lastRegistryRevision_) return;
    // Taken before writing: a failed write is not retried for this revision.
    lastRegistryRevision_ = revision;
    try {
        AtomicFileWriter::write(document, *paths_, paths_->vexaItems());
    } catch (const std::exception& error) {
        if (isRefusedFolder(error)) return;
        logger_.error("Items publish failed: %{public}s", describe(error));
        return;
    }
    notifyChange();
}

void LinkWorker::process() {
    refreshSubscriptions();
    if (!processor_ || !handler_ || stopping_) return;

    const auto gate = environment_.mainThread;
    const auto handler = handler_;
    ProcessingReport report;
    // Set once the service released its waits: it is going away, and the pass ends at the next
    // command, as it does on a stop request.
    bool released = false;
    try {
        report = processor_->process(
            environment_.clock->now(), environment_.clock->uptime(),
            [&](const Command& command) {
                auto result = gate->call([handler, command] { return handler(command); });
                released = released || !result;
                return result.value_or("error:stopped");
            },
            [&] { return released || stopping_; });
    } catch (const std::exception& error) {
        if (!isRefusedFolder(error)) logInboxError("Inbox failed: " + describe(error));
        releaseFreedMemory();
        return;
    }
    // A large inbox leaves much freed memory behind; the next pass may be far away.
    releaseFreedMemory();
    if (report.wroteAck) notifyChange();
    // The bound on one pass left commands for the next: it follows once the rate window has
    // passed, not at once, so that a flood of commands costs at most a pass a second.
    if (report.postponed > 0 || (report.unfinished && !released)) requestPass(InboxProcessor::rateWindow);
    if (report.skipped + report.dropped >= 1) {
        logInboxError("Inbox skipped=" + std::to_string(report.skipped) +
                      " rateDropped=" + std::to_string(report.dropped));
    } else {
        inboxErrors_.clear();
    }
}

void LinkWorker::logInboxError(const std::string& message) {
    // The inbox as it stands now; a sender that changes it makes the line news again.
    std::optional<LinkFile::FileStamp> version;
    try {
        const auto inbox = paths_->inbox(AppID::vexa);
        if (const auto folder = LinkFolder::open(paths_->root, inbox.parent_path(), false)) {
            version = LinkFile::stamp(*folder, linkFileName(paths_->root, inbox));
        }
    } catch (const std::exception&) {
    }
    const std::pair<std::string, std::optional<LinkFile::FileStamp>> entry{message, version};
    if (std::find(inboxErrors_.begin(), inboxErrors_.end(), entry) != inboxErrors_.end()) return;
    if (inboxErrors_.size() >= inboxErrorsKept) inboxErrors_.erase(inboxErrors_.begin());
    inboxErrors_.push_back(entry);
    logger_.error("%{public}s", message);
}

void LinkWorker::refreshSubscriptions() {
    if (!paths_ || stopping_) return;
    std::optional<LinkFolder> versionRoot;
    try {
        versionRoot = LinkFolder::open(paths_->root, paths_->versionRoot(), false);
    } catch (const std::exception&) {
    }
    scan(versionRoot ? &*versionRoot : nullptr);
}

void LinkWorker::scan(const LinkFolder* versionRoot) {
    if (!paths_ || stopping_) return;
    const Date now = environment_.clock->now();
    std::optional<Date> latest;
    // What this scan saw replaces what the last one did, so documents gone are forgotten.
    std::map<std::string, SeenSubscription> seenSubscriptions;
    std::map<std::string, SeenPresence> seenPresences;
    // A missing, refused or unreadable folder counts as an empty one.
    try {
        const auto subscriptions =
            versionRoot ? versionRoot->child(linkFileName(paths_->versionRoot(), paths_->subscriptions()), false)
                        : std::nullopt;
        std::optional<LinkFolder> apps;
        if (subscriptions) {
            for (const auto& name : entryNames(*subscriptions)) {
                // Left as it was: the service is going away and waits for this thread.
                if (stopping_) return;
                const auto expiry =
                    candidateExpiry(*subscriptions, apps, *versionRoot, name, now, seenSubscriptions, seenPresences);
                if (expiry && (!latest || *expiry > *latest)) latest = expiry;
            }
        }
    } catch (const std::exception&) {
    }
    seenSubscriptions_ = std::move(seenSubscriptions);
    seenPresences_ = std::move(seenPresences);
    subscriptionExpiry_ = latest;
    if (subscriptionsChanged_) subscriptionsChanged_(subscriptionExpiry_);
}

std::optional<Date> LinkWorker::candidateExpiry(const LinkFolder& subscriptions, std::optional<LinkFolder>& apps,
                                                const LinkFolder& versionRoot, const std::string& name, Date now,
                                                std::map<std::string, SeenSubscription>& seenSubscriptions,
                                                std::map<std::string, SeenPresence>& seenPresences) {
    if (fs::path(name).extension() != ".json") return std::nullopt;

    // A document is read again only once it is another version of the file: planted large
    // documents cost one read each, not one every scan.
    const auto stamp = LinkFile::stamp(subscriptions, name);
    if (!stamp) return std::nullopt;
    std::optional<AppID> subscriber;
    if (const auto it = seenSubscriptions_.find(name); it != seenSubscriptions_.end() && it->second.stamp == *stamp) {
        subscriber = it->second.subscriber;
    } else {
        LinkFile::FileStamp read = *stamp;
        try {
            if (const auto bytes = LinkFile::read(subscriptions, name, read)) {
                const auto subscription = LinkJSON::decoder().decode<SubscriptionDocument>(*bytes);
                const auto& topics = subscription.topics;
                // The file's name is its subscriber's; a document naming another app does not count.
                if (subscription.schema == 1 && subscription.active &&
                    std::find(topics.begin(), topics.end(), liveTopic) != topics.end() &&
                    name == subscription.appID.rawValue + ".json") {
                    subscriber = subscription.appID;
                }
            }
        } catch (const std::exception&) {
        }
        seenSubscriptions[name] = {read, subscriber};
    }
    if (!seenSubscriptions.contains(name)) seenSubscriptions[name] = {*stamp, subscriber};
    if (!subscriber) return std::nullopt;

    if (!apps) apps = versionRoot.child(linkFileName(paths_->versionRoot(), paths_->apps()), false);
    if (!apps) return std::nullopt;
    const std::string presenceName = linkFileName(paths_->root, paths_->presence(*subscriber));
    const auto presenceStamp = LinkFile::stamp(*apps, presenceName);
    if (!presenceStamp) return std::nullopt;
    std::optional<Date> heartbeat;
    if (const auto it = seenPresences.find(presenceName); it != seenPresences.end()) {
        heartbeat = it->second.heartbeat;
    } else if (const auto old = seenPresences_.find(presenceName);
               old != seenPresences_.end() && old->second.stamp == *presenceStamp) {
        heartbeat = old->second.heartbeat;
        seenPresences[presenceName] = old->second;
    } else {
        LinkFile::FileStamp read = *presenceStamp;
        try {
            if (const auto bytes = LinkFile::read(*apps, presenceName, read)) {
                const auto presence = LinkJSON::decoder().decode<AppPresence>(*bytes);
                if (presence.schema == 1 && presence.appID == *subscriber) heartbeat = presence.heartbeat;
            }
        } catch (const std::exception&) {
        }
        seenPresences[presenceName] = {read, heartbeat};
    }
    if (!heartbeat) return std::nullopt;

    // A subscription lives exactly as long as its subscriber's heartbeat stays fresh; one dated
    // in the future does not count.
    const double age = std::chrono::duration<double>(now - *heartbeat).count();
    if (age < 0 || age >= subscriberFreshness) return std::nullopt;
    return *heartbeat + std::chrono::seconds(static_cast<int>(subscriberFreshness));
}

void LinkWorker::publishLive(const VexaLiveDocument& document) {
    if (!paths_ || !subscriptionExpiry_) return;
    if (*subscriptionExpiry_ <= environment_.clock->now()) return;
    const double uptime = environment_.clock->uptime();
    if (uptime - lastLive_ < liveInterval) return;
    try {
        AtomicFileWriter::write(document, *paths_, paths_->vexaLive());
    } catch (const std::exception& error) {
        // The throttle stays where it was, so the next frame tries again.
        if (isRefusedFolder(error)) return;
        logger_.error("Live publish failed: %{public}s", describe(error));
        return;
    }
    lastLive_ = uptime;
    notifyChange();
}

void LinkWorker::requestPass(double delay) {
    if (passPending_.exchange(true)) return;
    const auto queue = queue_.lock();
    if (!queue) return;
    auto pass = [weak = weak_from_this()] {
        auto worker = weak.lock();
        if (!worker) return;
        // Cleared as the pass starts: a notification during the pass queues exactly one more.
        worker->passPending_ = false;
        worker->process();
    };
    if (delay > 0) {
        queue->postAfter(delay, std::move(pass));
    } else {
        queue->post(std::move(pass));
    }
}

void LinkWorker::notifyChange() { LinkNotifier::post(AppID::vexa, *environment_.notifications); }

}  // namespace vexa
