/*
 * Translates between calls made of plain words and the typed intents. A call method fills an
 * intent or query, starts it on the timer queue and hands it a completion built by answer(), which
 * turns the outcome into a value, a named failure or silence. A metric or preset word that matches
 * no choice is answered at once, without starting anything. description() renders the same actions
 * as JSON, listing the words that readMetric() and selectPreset() accept. No state is kept between
 * calls.
 */
#include "Vexa/App/VexaIntentHost.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "Vexa/App/VexaIntents.h"
#include "Vexa/App/VexaItemEntity.h"
#include "Vexa/Platform/L10n.h"

namespace vexa {

// These names are not localized, unlike the texts of errorDescription(), so callers can compare
// them. The switch has no default, which lets a compiler warn when an error is added without a
// name; the empty string is left for values outside the enum.
std::string errorName(VexaIntentError error) {
    switch (error) {
        case VexaIntentError::notReady: return "NotReady";
        case VexaIntentError::noReading: return "NoReading";
        case VexaIntentError::missingItem: return "MissingItem";
        case VexaIntentError::presetUnavailable: return "PresetUnavailable";
        case VexaIntentError::panelUnavailable: return "PanelUnavailable";
    }
    return {};
}

namespace {

IntentFailure failure(VexaIntentError error) { return {errorName(error), errorDescription(error)}; }

/// Passes a result on in plain words; a cancelled action answers nothing.
template <class T, class U, class Convert>
auto answer(std::function<void(IntentAnswer<U>)> done, Convert convert) {
    // Cancellation is tested first and drops `done` uncalled, so a caller that requested a stop
    // must not wait for an answer. Errors come next, which leaves T as the one alternative
    // std::get can meet. `convert` runs for successful results alone.
    return [done = std::move(done), convert = std::move(convert)](IntentResult<T> result) {
        if (std::holds_alternative<IntentCancelled>(result)) return;
        if (auto* error = std::get_if<VexaIntentError>(&result)) return done(failure(*error));
        done(convert(std::move(std::get<T>(result))));
    };
}

// Gives `done` the exact signature that answer() expects for a result without data.
IntentHost::Done doneAnswer(IntentHost::Done done) {
    return [done = std::move(done)](IntentAnswer<std::monostate> value) { done(std::move(value)); };
}

auto toDone(IntentHost::Done done) {
    return answer<IntentDone, std::monostate>(doneAnswer(std::move(done)), [](IntentDone) { return std::monostate{}; });
}

auto toItems(IntentHost::Items done) {
    return answer<std::vector<VexaItemEntity>, std::vector<IntentItem>>(
        std::move(done), [](std::vector<VexaItemEntity> entities) {
            std::vector<IntentItem> items;
            items.reserve(entities.size());
            // Braces evaluate from left to right, so the identifier has been moved out by the time
            // title() runs: title() must not depend on it.
            for (auto& entity : entities) items.push_back({std::move(entity.id), entity.title()});
            return items;
        });
}

/// The caller's own text is never sent back: the message is fixed.
IntentFailure notOffered(const std::string& what) { return {IntentHost::invalidArgument, "Unknown " + what + "."}; }

}  // namespace

// The queue is held by reference and must outlive the host and any wait started through it.
VexaIntentHost::VexaIntentHost(SerialQueue& timer, std::string applicationName)
    : timer_(timer), applicationName_(std::move(applicationName)) {}

void VexaIntentHost::readMetric(const std::string& metric, std::stop_token cancel,
                                std::function<void(IntentAnswer<std::string>)> done) {
    ReadVexaMetricIntent intent;
    intent.metric = vexaShortcutMetricFromRaw(metric);
    // Refused before the wait for the delegate, so an unknown word gets invalidArgument even while
    // the application is not ready. Without this test the empty metric would reach perform() and
    // come back as NoReading.
    if (!intent.metric) return done(notOffered("metric"));
    // The intent is a local and may be gone before the delegate appears; perform() copies the
    // metric into its callback for that reason.
    intent.perform(timer_, std::move(cancel),
                   answer<std::string, std::string>(std::move(done), [](std::string text) { return text; }));
}

void VexaIntentHost::selectPreset(const std::string& preset, std::stop_token cancel, Done done) {
    SelectVexaPresetIntent intent;
    intent.preset = vexaShortcutPresetFromRaw(preset);
    // As for metrics: an empty preset would otherwise be reported as PresetUnavailable.
    if (!intent.preset) return done(notOffered("preset"));
    intent.perform(timer_, std::move(cancel), toDone(std::move(done)));
}

void VexaIntentHost::setItemVisibility(const std::string& itemID, bool visible, std::stop_token cancel, Done done) {
    // As a saved shortcut would: only the identifier is known, the item is looked up when it runs.
    SetVexaItemVisibilityIntent intent;
    // An identifier that matches no item is not an invalid argument here; it comes back from
    // perform() as MissingItem.
    intent.item = VexaItemEntity{itemID, {}};
    intent.visible = visible;
    intent.perform(timer_, std::move(cancel), toDone(std::move(done)));
}

void VexaIntentHost::openPanel(std::stop_token cancel, Done done) {
    OpenVexaPanelIntent{}.perform(timer_, std::move(cancel), toDone(std::move(done)));
}

void VexaIntentHost::listItems(std::stop_token cancel, Items done) {
    VexaItemQuery{}.suggestedEntities(timer_, std::move(cancel), toItems(std::move(done)));
}

// The identifiers go to the query as they came, with no check against the known items here.
void VexaIntentHost::findItems(std::vector<std::string> itemIDs, std::stop_token cancel, Items done) {
    VexaItemQuery{}.entities(std::move(itemIDs), timer_, std::move(cancel), toItems(std::move(done)));
}

// Built anew on each call, because the titles are localized when asked for. ordered_json keeps the
// keys in the order written; plain json would sort them.
std::string VexaIntentHost::description() const {
    using json = nlohmann::ordered_json;
    const auto choices = [](const auto& all) {
        json list = json::array();
        // A braced list of pairs that start with a string becomes an object: cpu gives
        // {"value":"cpu","title":"CPU"} when the title is untranslated.
        for (const auto value : all) list.push_back({{"value", std::string(toRaw(value))}, {"title", title(value)}});
        return list;
    };
    const json metric = {{"name", "metric"},
                         {"title", ReadVexaMetricIntent::metricTitle()},
                         {"type", vexaShortcutMetricTypeName()},
                         {"choices", choices(allVexaShortcutMetrics)}};
    const json preset = {{"name", "preset"},
                         {"title", SelectVexaPresetIntent::presetTitle()},
                         {"type", vexaShortcutPresetTypeName()},
                         {"choices", choices(allVexaShortcutPresets)}};
    // Items are the user's own and change, so the entry names the method that lists them instead
    // of fixed choices.
    const json item = {{"name", "item"},
                       {"title", SetVexaItemVisibilityIntent::itemTitle()},
                       {"type", VexaItemEntity::typeName()},
                       {"choicesFrom", "ListItems"}};
    const json visible = {
        {"name", "visible"}, {"title", SetVexaItemVisibilityIntent::visibleTitle()}, {"type", "boolean"}};

    // Keyed by the shortcut's action, so the phrases can be listed with their actions.
    const auto actionOf = [&](VexaAppShortcut::Action action) -> json {
        switch (action) {
            case VexaAppShortcut::Action::readMetric:
                // Braces around one object make an array of one, so "parameters" is an array for
                // every action.
                return {{"method", "ReadMetric"}, {"title", ReadVexaMetricIntent::title()}, {"parameters", {metric}}};
            case VexaAppShortcut::Action::selectPreset:
                return {
                    {"method", "SelectPreset"}, {"title", SelectVexaPresetIntent::title()}, {"parameters", {preset}}};
            case VexaAppShortcut::Action::setItemVisibility:
                return {{"method", "SetItemVisibility"},
                        {"title", SetVexaItemVisibilityIntent::title()},
                        {"parameters", {item, visible}}};
            case VexaAppShortcut::Action::openPanel:
                // json::array() is spelled out because empty braces would not give an array.
                return {
                    {"method", "OpenPanel"}, {"title", OpenVexaPanelIntent::title()}, {"parameters", json::array()}};
        }
        // A value outside the enum gives null, which the assignments in the loop below turn into
        // an object without a "method".
        return {};
    };
    json actions = json::array();
    for (const auto& shortcut : VexaAppShortcuts::appShortcuts()) {
        auto action = actionOf(shortcut.action);
        action["shortTitle"] = shortcut.shortTitle();
        action["symbol"] = std::string(shortcut.symbol);
        action["phrases"] = {shortcut.phrase(applicationName_)};
        actions.push_back(std::move(action));
    }
    // dump() throws on text that is not valid UTF-8, so the application name and the titles must
    // be UTF-8.
    return json{{"actions", std::move(actions)}}.dump();
}

}  // namespace vexa
