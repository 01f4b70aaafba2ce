/*
 * Defines the words, titles and application-side counterparts of the shortcut metrics and presets,
 * and carries out the system actions on the running application. Each perform() goes through
 * withDelegate(), which waits for the delegate, passes a failed or cancelled wait on, and
 * otherwise runs the action's own lambda. From then on that lambda is responsible for calling the
 * completion. The wait can outlast the intent object, so the lambdas hold copies of its parameters
 * and never `this`.
 */
#include "Vexa/App/VexaIntents.h"

#include <utility>

#include "Vexa/App/AppDelegate.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"

namespace vexa {

// The words callers send, so they are not localized and changing one breaks existing calls.
// vexaShortcutMetricFromRaw() searches these same words, which keeps both directions in step.
std::string_view toRaw(VexaShortcutMetric metric) {
    switch (metric) {
        case VexaShortcutMetric::cpu: return "cpu";
        case VexaShortcutMetric::memory: return "memory";
        case VexaShortcutMetric::network: return "network";
        case VexaShortcutMetric::disk: return "disk";
        case VexaShortcutMetric::battery: return "battery";
        case VexaShortcutMetric::gpu: return "gpu";
    }
    return {};
}

// The match is exact: "cpu" is found, "CPU" is not. A new metric must also be in
// allVexaShortcutMetrics, or its word is refused.
std::optional<VexaShortcutMetric> vexaShortcutMetricFromRaw(std::string_view raw) {
    for (const auto metric : allVexaShortcutMetrics)
        if (toRaw(metric) == raw) return metric;
    return std::nullopt;
}

std::string title(VexaShortcutMetric metric) {
    switch (metric) {
        case VexaShortcutMetric::cpu: return L10n::text("CPU");
        case VexaShortcutMetric::memory: return L10n::text("Memory");
        case VexaShortcutMetric::network: return L10n::text("Network Download");
        case VexaShortcutMetric::disk: return L10n::text("Free Disk Space");
        case VexaShortcutMetric::battery: return L10n::text("Battery Level");
        case VexaShortcutMetric::gpu: return L10n::text("GPU");
    }
    return {};
}

// A metric stands for one single part: network reads the download alone and disk the free space,
// as their titles say. Change the two together. The final return serves values outside the enum.
MetricPart part(VexaShortcutMetric metric) {
    switch (metric) {
        case VexaShortcutMetric::cpu: return MetricPart::cpuTotal;
        case VexaShortcutMetric::memory: return MetricPart::memoryUsed;
        case VexaShortcutMetric::network: return MetricPart::networkDown;
        case VexaShortcutMetric::disk: return MetricPart::diskFree;
        case VexaShortcutMetric::battery: return MetricPart::batteryPercent;
        case VexaShortcutMetric::gpu: return MetricPart::gpuUsage;
    }
    return MetricPart::cpuTotal;
}

std::string vexaShortcutMetricTypeName() { return L10n::text("Metric"); }

// The inner call takes a SmartRevealPreset and so picks another overload; this is not recursion.
// Shortcut presets thus share their words with the Smart Reveal presets, and title() below does
// the same for the titles.
std::string_view toRaw(VexaShortcutPreset preset) { return toRaw(smartRevealPreset(preset)); }

std::optional<VexaShortcutPreset> vexaShortcutPresetFromRaw(std::string_view raw) {
    for (const auto preset : allVexaShortcutPresets)
        if (toRaw(preset) == raw) return preset;
    return std::nullopt;
}

std::string title(VexaShortcutPreset preset) { return title(smartRevealPreset(preset)); }

// Mapped by name instead of by a cast, so the order and size of the two enums may differ. A preset
// added here needs its own case, or it falls through to development.
SmartRevealPreset smartRevealPreset(VexaShortcutPreset preset) {
    switch (preset) {
        case VexaShortcutPreset::development: return SmartRevealPreset::development;
        case VexaShortcutPreset::videoEditing: return SmartRevealPreset::videoEditing;
        case VexaShortcutPreset::batteryLife: return SmartRevealPreset::batteryLife;
        case VexaShortcutPreset::minimalMenuBar: return SmartRevealPreset::minimalMenuBar;
    }
    return SmartRevealPreset::development;
}

std::string vexaShortcutPresetTypeName() { return L10n::text("Smart Reveal preset"); }

namespace {

/// Runs `act` with the delegate once it is there; passes the wait's failure or cancellation on.
template <class T, class Act>
void withDelegate(SerialQueue& timer, std::stop_token cancel, std::function<void(IntentResult<T>)> completion,
                  Act act) {
    // The token is copied into the callback as well, because the action may go on after the wait
    // is over. The callback is mutable so that it can move `completion` and `cancel` out, which
    // relies on the wait calling it once.
    VexaIntentRuntime::waitForDelegate(timer, cancel,
                                       [completion = std::move(completion), act = std::move(act),
                                        cancel](IntentResult<std::shared_ptr<AppDelegate>> waited) mutable {
                                           // Both endings without a delegate return here, so the
                                           // std::get below cannot throw and `act` receives the
                                           // delegate the wait found.
                                           if (auto* error = std::get_if<VexaIntentError>(&waited))
                                               return completion(*error);
                                           if (std::holds_alternative<IntentCancelled>(waited))
                                               return completion(IntentCancelled{});
                                           act(std::get<std::shared_ptr<AppDelegate>>(waited), std::move(cancel),
                                               std::move(completion));
                                       });
}

// The delegate's calls report just true or false, so the action names the one error that stands
// for any refusal.
IntentResult<IntentDone> doneOr(bool succeeded, VexaIntentError error) {
    if (succeeded) return IntentDone{};
    return error;
}

/// The settings session applies presets; without one (a test host) no preset can be applied.
bool selectPreset(AppDelegate& delegate, SmartRevealPreset preset) {
    const auto& session = delegate.settings();
    return session && session->selectPreset(preset);
}

}  // namespace

std::string ReadVexaMetricIntent::title() { return L10n::text("Read Meridune Metric"); }
std::string ReadVexaMetricIntent::metricTitle() { return L10n::text("Metric"); }

void ReadVexaMetricIntent::perform(SerialQueue& timer, std::stop_token cancel,
                                   std::function<void(IntentResult<std::string>)> completion) const {
    withDelegate<std::string>(
        timer, std::move(cancel), std::move(completion),
        [metric = metric](const std::shared_ptr<AppDelegate>& delegate, std::stop_token cancel, auto completion) {
            // Tested after the wait, so an intent without a metric gives notReady when no delegate
            // appears and noReading when one does.
            if (!metric) return completion(VexaIntentError::noReading);
            // The token goes along so that a stop can still reach the reading after the wait has
            // ended. The completion is copied into the callback, which may run later.
            delegate->readShortcutMetric(part(*metric), std::move(cancel),
                                         [completion](AppDelegate::ShortcutReading reading) {
                                             // An error outranks a text, and a reading with
                                             // neither means it was cancelled. A reading that
                                             // carries both would be reported as the error.
                                             if (reading.error) return completion(*reading.error);
                                             if (reading.text) return completion(*reading.text);
                                             completion(IntentCancelled{});
                                         });
        });
}

std::string SelectVexaPresetIntent::title() { return L10n::text("Select Smart Reveal Preset"); }
std::string SelectVexaPresetIntent::presetTitle() { return L10n::text("Smart Reveal preset"); }

void SelectVexaPresetIntent::perform(SerialQueue& timer, std::stop_token cancel,
                                     std::function<void(IntentResult<IntentDone>)> completion) const {
    // The token is ignored once the delegate is there: the preset is applied and answered in one
    // go, so a later stop changes nothing.
    withDelegate<IntentDone>(
        timer, std::move(cancel), std::move(completion),
        [preset = preset](const std::shared_ptr<AppDelegate>& delegate, std::stop_token, auto completion) {
            // The test of `preset` must come first, as it guards the dereference. No preset, no
            // settings session and a refusal by the session all end as presetUnavailable.
            const bool applied = preset && selectPreset(*delegate, smartRevealPreset(*preset));
            completion(doneOr(applied, VexaIntentError::presetUnavailable));
        });
}

std::string SetVexaItemVisibilityIntent::title() { return L10n::text("Set Meridune Item Visibility"); }
std::string SetVexaItemVisibilityIntent::itemTitle() { return L10n::text("Menu Bar Item"); }
std::string SetVexaItemVisibilityIntent::visibleTitle() { return L10n::text("Show"); }

void SetVexaItemVisibilityIntent::perform(SerialQueue& timer, std::stop_token cancel,
                                          std::function<void(IntentResult<IntentDone>)> completion) const {
    withDelegate<IntentDone>(timer, std::move(cancel), std::move(completion),
                             [item = item, visible = visible](const std::shared_ptr<AppDelegate>& delegate,
                                                              std::stop_token, auto completion) {
                                 // Only the identifier counts: an item removed since the shortcut was made is missing.
                                 auto* controller = delegate->statusItems();
                                 // Evaluated left to right, so neither an empty item nor a null
                                 // controller is dereferenced. Both cases, like a false from
                                 // setVisible(), are reported as missingItem.
                                 const bool changed = item && controller &&
                                                      controller->setVisible(item->id, visible, VisibilityOwner::user);
                                 completion(doneOr(changed, VexaIntentError::missingItem));
                             });
}

std::string OpenVexaPanelIntent::title() { return L10n::text("Open Meridune Panel"); }

void OpenVexaPanelIntent::perform(SerialQueue& timer, std::stop_token cancel,
                                  std::function<void(IntentResult<IntentDone>)> completion) const {
    withDelegate<IntentDone>(timer, std::move(cancel), std::move(completion),
                             [](const std::shared_ptr<AppDelegate>& delegate, std::stop_token, auto completion) {
                                 // Takes no parameters: the delegate chooses the panel, and a
                                 // false from it becomes panelUnavailable. As with presets, a stop
                                 // after the wait has no effect.
                                 completion(doneOr(delegate->openFirstPanel(), VexaIntentError::panelUnavailable));
                             });
}

}  // namespace vexa
