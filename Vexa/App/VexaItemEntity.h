#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Vexa/App/VexaIntentRuntime.h"
#include "Vexa/Platform/SerialQueue.h"

namespace vexa {

/// A menu-bar item as an action's parameter. A saved shortcut keeps only `id`; `name` is the
/// item's name (or its default name) when the entity was made.
struct VexaItemEntity {
    std::string id;
    std::string name;

    bool operator==(const VexaItemEntity&) const = default;

    /// "Menu Bar Item", localized.
    static std::string typeName();
    /// What a chooser shows for the entity: its name, looked up as a localizable text.
    std::string title() const;
};

/// Finds the items of the running application for the item parameter: all of them for a chooser,
/// or those of saved identifiers. Both wait for the delegate on `timer` first, fail with `notReady`
/// when it does not come, and answer once on the main thread.
struct VexaItemQuery {
    using Completion = std::function<void(IntentResult<std::vector<VexaItemEntity>>)>;

    /// Every stored item in its stored order; none when the application has no settings session.
    void suggestedEntities(SerialQueue& timer, std::stop_token cancel, Completion completion) const;
    /// For each identifier in the given order the item that has it, when there is one; an
    /// identifier given twice yields its item twice.
    void entities(std::vector<std::string> identifiers, SerialQueue& timer, std::stop_token cancel,
                  Completion completion) const;
};

/// The actions offered with a phrase each, in this order.
struct VexaAppShortcut {
    enum class Action { readMetric, openPanel, selectPreset, setItemVisibility };
    Action action;
    /// The phrase's wording before the application's name, e.g. "Read a metric in ".
    std::string_view phraseKey;
    std::string_view shortTitleKey;
    std::string_view symbol;

    /// The localized phrase with the application's name in its place.
    std::string phrase(std::string_view applicationName) const;
    std::string shortTitle() const;
};

struct VexaAppShortcuts {
    static const std::vector<VexaAppShortcut>& appShortcuts();
};

}  // namespace vexa
