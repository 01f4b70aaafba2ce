// A sibling app of the suite, for the end-to-end test: against the running program's link root it
// announces itself, subscribes to the live readings, hides the program's first item with a
// command from the menu-bar manager and waits until the program has acknowledged it, republished
// its items and written live readings.
//   meridune-link-sibling ROOT
// Exits 0 when all of that happened within the time allowed, 1 otherwise (saying what was missing).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "OstrelLink/AckDocument.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/CommandSender.h"
#include "OstrelLink/Documents.h"
#include "OstrelLink/LinkFile.h"
#include "OstrelLink/LinkPaths.h"
#include "OstrelLink/SubscriptionDocument.h"

namespace {

using namespace ostrellink;

template <typename T>
std::optional<T> read(const std::filesystem::path& file) {
    try {
        const auto bytes = LinkFile::read(file);
        if (!bytes) return std::nullopt;
        return LinkJSON::decoder().decode<T>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;  // caught between two writes of another process: look again
    }
}

// Polls the condition for up to a minute: the program is another process, on a machine that may be busy.
bool waitFor(const char* what, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::printf("FAILED: %s\n", what);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("%s\n", what);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meridune-link-sibling ROOT\n");
        return 2;
    }
    const LinkPaths paths{argv[1]};
    const auto now = [] { return std::chrono::system_clock::now(); };

    std::optional<AppPresence> presence;
    if (!waitFor("the program announced itself", [&] {
            presence = read<AppPresence>(paths.presence(AppID::vexa));
            return presence && presence->schema == 1 && presence->appID == AppID::vexa;
        })) {
        return 1;
    }
    std::optional<VexaItemsDocument> items;
    if (!waitFor("the program published its items", [&] {
            items = read<VexaItemsDocument>(paths.vexaItems());
            return items && !items->items.empty() && items->items.front().visible;
        })) {
        return 1;
    }
    const std::string id = items->items.front().id;

    AtomicFileWriter::write(AppPresence{1, AppID::ferrow, "1.0", {}, now(), 1}, paths.presence(AppID::ferrow));
    AtomicFileWriter::write(SubscriptionDocument{1, AppID::ferrow, now(), {"vexa.live"}, true},
                            paths.subscription(AppID::ferrow));
    const Command sent = CommandSender::send(paths, AppID::ferrow, AppID::vexa, Operation::setVisible(id, false));

    const bool acknowledged = waitFor("the program acknowledged the command", [&] {
        const auto ack = read<AckDocument>(paths.ack(AppID::vexa));
        if (!ack) return false;
        const auto entry = ack->senders.find(AppID::ferrow.rawValue);
        if (entry == ack->senders.end()) return false;
        for (const auto& result : entry->second.results) {
            if (result.seq == sent.seq) {
                if (result.result != "ok") std::printf("result: %s\n", result.result.c_str());
                return result.result == "ok";
            }
        }
        return false;
    });
    const bool republished = acknowledged && waitFor("the program republished the item as hidden", [&] {
                                 const auto now = read<VexaItemsDocument>(paths.vexaItems());
                                 if (!now) return false;
                                 for (const auto& item : now->items) {
                                     if (item.id == id) return !item.visible;
                                 }
                                 return false;
                             });
    const bool live = republished && waitFor("the program wrote live readings for its subscriber", [&] {
                          const auto document = read<VexaLiveDocument>(paths.vexaLive());
                          return document && document->values.contains(id);
                      });
    return live ? 0 : 1;
}
