#pragma once

#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "Vexa/App/VexaIntentRuntime.h"
#include "Vexa/App/VexaItemEntity.h"
#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/Platform/SerialQueue.h"
#include "Vexa/SmartReveal/SmartRevealPreset.h"

namespace vexa {

/// The metrics the read action offers; raw values are the case names.
enum class VexaShortcutMetric { cpu, memory, network, disk, battery, gpu };

inline constexpr std::array<VexaShortcutMetric, 6> allVexaShortcutMetrics = {
    VexaShortcutMetric::cpu,  VexaShortcutMetric::memory,  VexaShortcutMetric::network,
    VexaShortcutMetric::disk, VexaShortcutMetric::battery, VexaShortcutMetric::gpu,
};

std::string_view toRaw(VexaShortcutMetric metric);
/// Exact, case-sensitive match of a case name; anything else is none.
std::optional<VexaShortcutMetric> vexaShortcutMetricFromRaw(std::string_view raw);
/// The localized title, e.g. "Network Download".
std::string title(VexaShortcutMetric metric);
/// The one reading read for the metric: only the download rate of the network, only the free
/// space of the startup volume.
MetricPart part(VexaShortcutMetric metric);
/// "Metric", localized.
std::string vexaShortcutMetricTypeName();

/// The Smart Reveal presets the preset action offers, each standing for the preset of its name.
enum class VexaShortcutPreset { development, videoEditing, batteryLife, minimalMenuBar };

inline constexpr std::array<VexaShortcutPreset, 4> allVexaShortcutPresets = {
    VexaShortcutPreset::development,
    VexaShortcutPreset::videoEditing,
    VexaShortcutPreset::batteryLife,
    VexaShortcutPreset::minimalMenuBar,
};

std::string_view toRaw(VexaShortcutPreset preset);
std::optional<VexaShortcutPreset> vexaShortcutPresetFromRaw(std::string_view raw);
/// The localized title, e.g. "Battery Life".
std::string title(VexaShortcutPreset preset);
SmartRevealPreset smartRevealPreset(VexaShortcutPreset preset);
/// "Smart Reveal preset", localized.
std::string vexaShortcutPresetTypeName();

/// An action with nothing to return.
struct IntentDone {
    bool operator==(const IntentDone&) const = default;
};

// The four actions. The system makes each with its parameters unset and fills them before it calls
// `perform`, on the main thread; an action first waits for the application delegate on `timer`
// (see `VexaIntentRuntime::waitForDelegate`) and completes once, on the main thread. A parameter
// still unset when it runs counts as the action's own failure.

/// Reads one metric once, afresh, as the menu-bar item would show it.
struct ReadVexaMetricIntent {
    static std::string title();
    static std::string metricTitle();

    std::optional<VexaShortcutMetric> metric;

    void perform(SerialQueue& timer, std::stop_token cancel,
                 std::function<void(IntentResult<std::string>)> completion) const;
};

/// Applies a Smart Reveal preset and leaves only its rules enabled.
struct SelectVexaPresetIntent {
    static std::string title();
    static std::string presetTitle();

    std::optional<VexaShortcutPreset> preset;

    void perform(SerialQueue& timer, std::stop_token cancel,
                 std::function<void(IntentResult<IntentDone>)> completion) const;
};

/// Shows or hides an item as the user would, saving the choice.
struct SetVexaItemVisibilityIntent {
    static std::string title();
    static std::string itemTitle();
    static std::string visibleTitle();

    std::optional<VexaItemEntity> item;
    bool visible = false;

    void perform(SerialQueue& timer, std::stop_token cancel,
                 std::function<void(IntentResult<IntentDone>)> completion) const;
};

/// Opens the first item's detail panel.
struct OpenVexaPanelIntent {
    static std::string title();

    void perform(SerialQueue& timer, std::stop_token cancel,
                 std::function<void(IntentResult<IntentDone>)> completion) const;
};

}  // namespace vexa
