/*
 * Turns one metric part and one frame into the texts a panel section shows: title, symbol, large
 * reading, details, trend format and footer. `make` picks the branch for the part, and the fill
 * helpers cover domains where several parts share a layout. Missing snapshots travel as empty
 * optionals down to the formatters, so a section is built even from an empty frame. The process
 * list comes last, because the footer chosen by the branch decides whether there is one.
 * `SeyfoldDiagnosis::run` is separate and opens an application or a web page.
 */
#include "Vexa/Panels/PanelSectionContent.h"

#include <algorithm>
#include <cmath>

#include "Vexa/Panels/VexaLinks.h"
#include "Vexa/Platform/L10n.h"

namespace vexa {
namespace {

using Content = PanelSectionContent;

// An upper bound: a shorter list is shown as it is.
constexpr std::size_t listedProcesses = 5;

// The largest finite value some accelerator reports through `field`, or none.
std::optional<double> busiest(const MetricsFrame& frame, std::optional<double> GPUAccelerator::*field) {
    // Each field is searched on its own, so the device, renderer and tiler figures of one section
    // may come from different accelerators.
    if (!frame.gpu) return std::nullopt;
    std::optional<double> best;
    for (const auto& accelerator : frame.gpu->accelerators) {
        const auto& value = accelerator.*field;
        // The finite check matters for the first value above all: a NaN kept as `best` would win
        // every later comparison, since nothing compares greater than it.
        if (value && std::isfinite(*value) && (!best || *value > *best)) best = *value;
    }
    return best;
}

// Reads a member through a snapshot that may be missing. This overload serves plain members and
// wraps the value in an optional.
template <class Snapshot, class Field>
auto field(const std::optional<Snapshot>& snapshot, Field Snapshot::*member) -> std::optional<Field> {
    if (!snapshot) return std::nullopt;
    return (*snapshot).*member;
}

// Chosen for members that are already optional, being the more specialized template. It keeps the
// result one level deep, so a missing snapshot and a missing value look the same to the caller.
template <class Snapshot, class Field>
auto field(const std::optional<Snapshot>& snapshot, std::optional<Field> Snapshot::*member) -> std::optional<Field> {
    if (!snapshot) return std::nullopt;
    return (*snapshot).*member;
}

std::optional<VolumeSnapshot> startupVolume(const MetricsFrame& frame) {
    if (!frame.disk) return std::nullopt;
    return frame.disk->startupVolume();
}

void fillMemory(Content& content, MetricPart part, const MetricsFrame& frame, const Locale& locale) {
    const auto& memory = frame.memory;
    // The reading is in bytes but the trend in percent, because `PanelModel::historyKey` maps this
    // part to the used ratio and not to a byte series.
    if (part == MetricPart::memoryUsed) {
        content.reading = PanelFormat::bytes(field(memory, &MemorySnapshot::used), locale);
        content.trendFormat = PanelValue::percent;
        // Added only with a snapshot, so a missing reading is not followed by a total.
        if (memory) content.readingSuffix = " / " + PanelFormat::bytes(memory->total, locale);
    } else {
        content.reading = PanelFormat::pressure(field(memory, &MemorySnapshot::pressure));
        content.trendFormat = PanelValue::pressure;
    }
    content.details = {
        {L10n::text("Compressed"), PanelFormat::bytes(field(memory, &MemorySnapshot::compressed), locale)},
        {L10n::text("Swap"), PanelFormat::bytes(field(memory, &MemorySnapshot::swapUsed), locale)},
    };
    // Set for both memory parts, but only when the pressure is known and not normal; otherwise the
    // badge stays unset.
    if (memory && memory->pressure && *memory->pressure != MemoryPressure::normal)
        content.pressureBadge = PanelFormat::pressure(memory->pressure);
    // Also makes `make` fill in the process list.
    content.footer = Content::Footer::processes;
}

void fillNetwork(Content& content, MetricPart part, const MetricsFrame& frame, const Locale& locale) {
    const auto& network = frame.network;
    const auto download = field(network, &NetworkSnapshot::bytesInPerSecond);
    const auto upload = field(network, &NetworkSnapshot::bytesOutPerSecond);
    // The details show the direction the large reading does not.
    if (part == MetricPart::networkUp) {
        content.reading = PanelFormat::rate(upload, locale);
        content.details.push_back({L10n::text("Download"), PanelFormat::rate(download, locale)});
    } else {
        content.reading = PanelFormat::rate(download, locale);
        content.details.push_back({L10n::text("Upload"), PanelFormat::rate(upload, locale)});
    }
    const auto interface = field(network, &NetworkSnapshot::primaryInterface);
    // A dash stands in both for a missing snapshot and for a snapshot that names no interface.
    content.details.push_back({L10n::text("Interface"), interface.value_or("—")});
    content.trendFormat = PanelValue::rate;
    content.footer = Content::Footer::diagnose;
}

void fillDisk(Content& content, MetricPart part, const MetricsFrame& frame, const Locale& locale) {
    const auto& disk = frame.disk;
    const auto read = field(disk, &DiskSnapshot::readBytesPerSecond);
    const auto write = field(disk, &DiskSnapshot::writeBytesPerSecond);
    const auto volume = startupVolume(frame);
    // The volume may be missing even when the frame has a disk snapshot, so both capacities are
    // taken from it only after a check.
    const auto free = volume ? std::optional(volume->availableForImportantUsage) : std::nullopt;
    const auto total = volume ? std::optional(volume->total) : std::nullopt;
    switch (part) {
        case MetricPart::diskRead:
            content.reading = PanelFormat::rate(read, locale);
            content.trendFormat = PanelValue::rate;
            break;
        case MetricPart::diskWrite:
            content.reading = PanelFormat::rate(write, locale);
            content.trendFormat = PanelValue::rate;
            break;
        // Reached for `diskFree` alone, as `make` sends only the three disk parts here.
        default: content.reading = PanelFormat::capacity(free, locale); content.trendFormat = PanelValue::bytes;
    }
    // The same four rows for every disk part, so one of them repeats the large reading.
    content.details = {
        {L10n::text("Read"), PanelFormat::rate(read, locale)},
        {L10n::text("Write"), PanelFormat::rate(write, locale)},
        {L10n::text("Free space"), PanelFormat::capacity(free, locale)},
        {L10n::text("Total"), PanelFormat::capacity(total, locale)},
    };
}

// None means the frame carries no process snapshot; an empty list means there was one without
// rows. The two memory parts share the memory list.
std::optional<std::vector<Content::ProcessLine>> processLines(MetricPart part, const MetricsFrame& frame,
                                                              const Locale& locale) {
    if (!frame.processes) return std::nullopt;
    const bool byCPU = part == MetricPart::cpuTotal;
    const auto& rows = byCPU ? frame.processes->cpu : frame.processes->memory;
    std::vector<Content::ProcessLine> lines;
    // Takes the rows in the order the snapshot holds them; nothing is sorted here, so that order
    // decides which processes appear.
    for (std::size_t i = 0; i < std::min(rows.size(), listedProcesses); ++i) {
        const auto& row = rows[i];
        std::string value;
        // The formatter works on fractions, so a `cpuPercent` of 250 is passed as 2.5. A row
        // without a value passes none and still keeps its line.
        if (byCPU) {
            // A share of one processor: a process busy on several shows more than 100%.
            value = PanelFormat::percent(row.cpuPercent ? std::optional(*row.cpuPercent / 100) : std::nullopt, locale);
        } else {
            value = PanelFormat::bytes(row.memory, locale);
        }
        lines.push_back({row.id, row.name, std::move(value)});
    }
    return lines;
}

}  // namespace

PanelSectionContent PanelSectionContent::make(MetricPart part, const MetricsFrame& frame, const Locale& locale) {
    Content content;
    content.title = metricTitle(metricID(part));
    content.symbol = std::string(symbolName(metricID(part)));
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added part. Without a branch of its own, such a part would get just a title and a symbol.
    switch (part) {
        case MetricPart::cpuTotal:
            content.reading = PanelFormat::percent(field(frame.cpu, &CPUSnapshot::totalUsage), locale);
            content.details = {
                {L10n::text("System"), PanelFormat::percent(field(frame.cpu, &CPUSnapshot::system), locale)},
                {L10n::text("User"), PanelFormat::percent(field(frame.cpu, &CPUSnapshot::user), locale)},
            };
            content.trendFormat = PanelValue::percent;
            content.footer = Footer::processes;
            break;
        case MetricPart::memoryUsed:
        case MetricPart::memoryPressure: fillMemory(content, part, frame, locale); break;
        case MetricPart::networkDown:
        case MetricPart::networkUp:
        case MetricPart::networkBoth: fillNetwork(content, part, frame, locale); break;
        case MetricPart::diskRead:
        case MetricPart::diskWrite:
        case MetricPart::diskFree: fillDisk(content, part, frame, locale); break;
        case MetricPart::batteryPercent: {
            const auto& battery = frame.battery;
            // Held on a 0 to 100 scale, so 80 is divided to 0.8 for the formatter, whereas
            // `health` is passed on undivided.
            const auto percent = field(battery, &BatterySnapshot::percent);
            content.reading = PanelFormat::percent(percent ? std::optional(*percent / 100) : std::nullopt, locale);
            const auto cycles = field(battery, &BatterySnapshot::cycleCount);
            content.details = {
                {L10n::text("Health"), PanelFormat::percent(field(battery, &BatterySnapshot::health), locale)},
                // A count, not a quantity: never grouped.
                {L10n::text("Cycle count"), cycles ? std::to_string(*cycles) : "—"},
            };
            content.trendFormat = PanelValue::percent;
            break;
        }
        case MetricPart::gpuUsage:
            // With no accelerator reporting a finite value, the formatter receives none and not a
            // zero, which would read as an idle GPU.
            content.reading = PanelFormat::percent(busiest(frame, &GPUAccelerator::deviceUtilization), locale);
            content.details = {
                {L10n::text("Renderer"),
                 PanelFormat::percent(busiest(frame, &GPUAccelerator::rendererUtilization), locale)},
                {L10n::text("Tiler"), PanelFormat::percent(busiest(frame, &GPUAccelerator::tilerUtilization), locale)},
            };
            content.trendFormat = PanelValue::percent;
            break;
    }
    // Must follow the switch, which sets the footer. The CPU and memory parts ask for processes,
    // and those are the domains for which `PanelModel::demand` adds process sampling.
    if (content.footer == Footer::processes) content.processes = processLines(part, frame, locale);
    return content;
}

// Prefers the installed application and hands it the speed URL directly. If it is not found, the
// product page opens instead, and with no page either the call does nothing.
void SeyfoldDiagnosis::run(Workspace& workspace) {
    if (workspace.applicationLocation(applicationIdentifier)) {
        workspace.openURL(speedURL, applicationIdentifier);
        return;
    }
    if (const auto& page = VexaLinks::seyfoldProductPage()) workspace.openURL(*page);
}

}  // namespace vexa
