/*
 * Answers which stored menu-bar items exist, for a chooser or for saved identifiers, and holds the
 * table of offered action phrases. Both queries take one path: the wait for the delegate comes
 * first, then the session's items are copied, and a lookup by identifier filters that full list.
 * Nothing is cached, so a query sees the store as it stands once the delegate is there.
 */
#include "Vexa/App/VexaItemEntity.h"

#include <utility>

#include "Vexa/App/AppDelegate.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"

namespace vexa {

std::string VexaItemEntity::typeName() { return L10n::text("Menu Bar Item"); }

std::string VexaItemEntity::title() const { return L10n::text(name); }

namespace {

/// The items of the settings session's store, in store order; none without a session.
std::vector<VexaItemEntity> storedEntities(const AppDelegate& delegate) {
    std::vector<VexaItemEntity> entities;
    if (const auto& session = delegate.settings()) {
        for (const auto& item : session->store().items()) entities.push_back({item.id, item.displayName()});
    }
    return entities;
}

}  // namespace

void VexaItemQuery::suggestedEntities(SerialQueue& timer, std::stop_token cancel, Completion completion) const {
    VexaIntentRuntime::waitForDelegate(timer, std::move(cancel), [completion = std::move(completion)](auto waited) {
        // Failure and cancellation must return before the std::get below, which throws when the
        // variant holds another alternative.
        if (auto* error = std::get_if<VexaIntentError>(&waited)) return completion(*error);
        if (std::holds_alternative<IntentCancelled>(waited)) return completion(IntentCancelled{});
        completion(storedEntities(*std::get<std::shared_ptr<AppDelegate>>(waited)));
    });
}

void VexaItemQuery::entities(std::vector<std::string> identifiers, SerialQueue& timer, std::stop_token cancel,
                             Completion completion) const {
    suggestedEntities(timer, std::move(cancel),
                      [identifiers = std::move(identifiers),
                       completion = std::move(completion)](IntentResult<std::vector<VexaItemEntity>> suggested) {
                          const auto* all = std::get_if<std::vector<VexaItemEntity>>(&suggested);
                          // A failure or cancellation passes through unchanged. `all` points into
                          // `suggested`, so moving that is fine only here, where `all` is null.
                          if (!all) return completion(std::move(suggested));
                          std::vector<VexaItemEntity> found;
                          // Looping over identifiers outside keeps their order: "b", "x", "b"
                          // against items a and b gives b, b, and the unknown "x" is dropped
                          // without an error.
                          for (const auto& id : identifiers) {
                              for (const auto& entity : *all) {
                                  if (entity.id != id) continue;
                                  found.push_back(entity);
                                  break;
                              }
                          }
                          completion(std::move(found));
                      });
}

std::string VexaAppShortcut::phrase(std::string_view applicationName) const {
    // The whole key, %@ included, is looked up, so "Read a metric in %@" is one text.
    return L10n::text(std::string(phraseKey), applicationName);
}

std::string VexaAppShortcut::shortTitle() const { return L10n::text(std::string(shortTitleKey)); }

const std::vector<VexaAppShortcut>& VexaAppShortcuts::appShortcuts() {
    using Action = VexaAppShortcut::Action;
    // Built on the first call and then shared; the fields are string views, so their text must
    // outlive the table, as literals do.
    static const std::vector<VexaAppShortcut> shortcuts{
        {Action::readMetric, "Read a metric in %@", "Read Metric", dialSymbol},
        {Action::openPanel, "Open the panel in %@", "Open Panel", "menubar.rectangle"},
        {Action::selectPreset, "Select a preset in %@", "Select Preset", "bell.badge"},
        {Action::setItemVisibility, "Set item visibility in %@", "Set Item Visibility", "eye"},
    };
    return shortcuts;
}

}  // namespace vexa
