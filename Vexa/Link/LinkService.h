#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OstrelLink/Command.h"
#include "Vexa/Link/LinkWorker.h"
#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/SerialQueue.h"
#include "Vexa/StatusItems/StatusItemController.h"

namespace vexa {

/// The app's face of the suite link: announces the app, publishes its items and, while a sibling
/// holds a live subscription, its live readings; tells the delegate which domains the link needs
/// sampled; and runs the siblings' commands against the status-item controller. All file work
/// goes to the worker on its own queue; the main thread never waits for it. Main thread only.
class LinkService {
public:
    static constexpr double heartbeatInterval = 30;
    static constexpr double heartbeatLeeway = 5;
    /// Seconds the service waits for the worker's thread as it goes away, so that the program
    /// quits well within two seconds whatever holds the worker up.
    static constexpr double joinBound = 1.0;

    /// Whether a service of this process went away while its worker's thread was still held up
    /// past joinBound. That thread may still use the link library's process-wide state, so the
    /// process must then end without running its static destructors.
    static bool leftAThreadRunning();

    /// Creates the worker and keeps the controller weakly; touches nothing.
    LinkService(std::weak_ptr<StatusItemController> controller, LinkServiceEnvironment environment);
    /// Stops the worker's work under way and releases its waits on the main thread, then joins
    /// its thread, waiting at most joinBound seconds.
    ~LinkService();
    LinkService(const LinkService&) = delete;
    LinkService& operator=(const LinkService&) = delete;

    /// Starts the worker, publishes the items, runs the first inbox pass and then arms the
    /// heartbeat, first firing 30 seconds later. Returns at once; does nothing while started.
    void start();
    /// Cancels the start-up and the heartbeat, forgets the subscription, reports an empty demand
    /// and stops the worker.
    void stop();
    /// Every frame: while a subscription is unexpired, hands the worker the frame's live
    /// document; once it has expired, forgets it and reports an empty demand.
    void update(const MetricsFrame& frame);
    /// Hands the worker the current items document under the next revision and reports demand.
    void publishItems();

    /// The configured items' domains while a live subscription is unexpired, else the empty set;
    /// called on every items publication and whenever the subscription changes.
    std::function<void(const MetricIDSet&)> onDemandChange;

    bool started() const { return startup_ != nullptr; }
    const std::optional<Date>& subscriptionExpiry() const { return subscriptionExpiry_; }
    std::uint64_t registryRevision() const { return registryRevision_; }

    /// A command's outcome as the siblings read it: "ok", "ignored" or "error:stopped".
    std::string execute(const ostrellink::Command& command);

private:
    // The start-up's continuations on the main thread look here before going on.
    struct Startup {
        bool cancelled = false;
    };

    void refreshDemand();
    void runOnWorker(std::function<void(LinkWorker&)> work);

    LinkServiceEnvironment environment_;
    std::shared_ptr<LinkWorker> worker_;
    std::unique_ptr<RepeatingTimer> heartbeat_;
    std::shared_ptr<Startup> startup_;
    std::optional<Date> subscriptionExpiry_;
    std::uint64_t registryRevision_ = 0;
    std::weak_ptr<StatusItemController> controller_;
    Lifetime lifetime_;
};

}  // namespace vexa
