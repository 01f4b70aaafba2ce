#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OstrelLink/AckDocument.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/Documents.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkPaths.h"
#include "OstrelLink/SubscriptionDocument.h"
#include "Packages/OstrelLink/Tests/FakeNotificationCenter.h"
#include "Packages/OstrelLink/Tests/LogCapture.h"
#include "Packages/OstrelLink/Tests/ManualLinkTimer.h"
#include "Packages/OstrelLink/Tests/TempFolder.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/ManualQueue.h"
#include "Vexa/Link/LinkWorker.h"

namespace vexa::testing {

/// Runs a command's handler where the worker stands, as the main thread would while the worker
/// waits; counts the waits.
class InlineMainThreadGate final : public MainThreadGate {
public:
    std::optional<std::string> call(std::function<std::string()> work) override {
        ++calls;
        if (released) return std::nullopt;
        return work();
    }
    void release() override { released = true; }

    int calls = 0;
    bool released = false;
};

/// A temporary link root with a fake clock, a manual worker queue and main thread, an inline
/// gate, an in-process notification center and a manual coalescing timer.
struct LinkHarness {
    // Coalescing work still waiting holds its observation, which holds the timer: let it run out.
    ~LinkHarness() { timer->advance(1); }

    LinkServiceEnvironment environment(std::optional<std::string> version = "1.4.2") const {
        LinkServiceEnvironment e;
        e.queue = queue;
        e.mainPoster = mainPoster;
        e.mainThread = gate;
        e.clock = clock;
        e.notifications = center;
        e.timer = timer;
        e.variables = {{"OSTRELLINK_ROOT", root.path().string()}, {"HOME", root.path().string()}};
        e.version = std::move(version);
        e.pid = 4321;
        return e;
    }

    ostrellink::LinkPaths paths() const { return ostrellink::LinkPaths{root.path()}; }

    /// Runs the worker's queue and the main thread in turn until neither has anything due.
    void settle() {
        do {
            queue->runUntilIdle();
        } while (mainPoster->drain() > 0);
    }

    template <typename T>
    std::optional<T> read(const std::filesystem::path& file) const {
        const auto bytes = ostrellink::LinkFile::read(file);
        if (!bytes) return std::nullopt;
        return ostrellink::LinkJSON::decoder().decode<T>(*bytes);
    }

    /// A sibling's presence with a heartbeat `age` seconds old (negative: in the future).
    void presence(const std::string& app, double age, std::int64_t schema = 1,
                  std::optional<std::string> appIDInside = std::nullopt) const {
        const auto heartbeat =
            clock->now() - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(age));
        ostrellink::AtomicFileWriter::write(
            ostrellink::AppPresence{schema, ostrellink::AppID{appIDInside.value_or(app)}, "1", {}, heartbeat, 77},
            paths().presence(ostrellink::AppID{app}));
    }

    /// A sibling's subscription, stored under `fileName` (its own identifier + ".json" unless told).
    void subscription(const std::string& app, bool active = true, std::vector<std::string> topics = {"vexa.live"},
                      std::int64_t schema = 1, std::optional<std::string> fileName = std::nullopt) const {
        ostrellink::AtomicFileWriter::write(
            ostrellink::SubscriptionDocument{schema, ostrellink::AppID{app}, clock->now(), std::move(topics), active},
            paths().subscriptions() / fileName.value_or(app + ".json"));
    }

    /// The result recorded for one sender's command, or none.
    std::optional<std::string> result(const std::string& sender, std::uint64_t seq) const {
        const auto ack = read<ostrellink::AckDocument>(paths().ack(ostrellink::AppID::vexa));
        if (!ack) return std::nullopt;
        const auto entry = ack->senders.find(sender);
        if (entry == ack->senders.end()) return std::nullopt;
        for (const auto& r : entry->second.results) {
            if (r.seq == seq) return r.result;
        }
        return std::nullopt;
    }

    std::size_t posts() const { return center->posted().size(); }

    ostrellink::testing::TempFolder root;
    ostrellink::testing::LogCapture libraryLog;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualMainPoster> mainPoster = std::make_shared<ManualMainPoster>();
    std::shared_ptr<InlineMainThreadGate> gate = std::make_shared<InlineMainThreadGate>();
    std::shared_ptr<ostrellink::testing::FakeNotificationCenter> center =
        std::make_shared<ostrellink::testing::FakeNotificationCenter>();
    std::shared_ptr<ostrellink::testing::ManualLinkTimer> timer =
        std::make_shared<ostrellink::testing::ManualLinkTimer>();
};

}  // namespace vexa::testing
