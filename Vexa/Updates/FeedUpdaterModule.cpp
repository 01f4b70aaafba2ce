// The loadable feed updater's entry point.
#include "Vexa/Updates/FeedUpdaterModule.h"

#include <type_traits>
#include <utility>

#include "Vexa/Updates/FeedUpdater.h"

extern "C" __attribute__((visibility("default"))) vexa::Updater* meridune_make_feed_updater(
    const vexa::FeedUpdaterModuleSettings& given) {
    // The module has its own copy of the translation lookup; it answers with the program's words.
    vexa::L10n::setTranslator(given.translator);
    vexa::FeedUpdaterSettings settings;
    settings.feedURL = given.feedURL;
    settings.publicKey = given.publicKey;
    settings.applicationID = given.applicationID;
    settings.runningVersion = given.runningVersion;
    return new vexa::FeedUpdater(std::move(settings));
}

// The program looks the entry point up by name; this keeps its type and name in step.
static_assert(std::is_same_v<decltype(&meridune_make_feed_updater), vexa::FeedUpdaterModuleEntry>);
