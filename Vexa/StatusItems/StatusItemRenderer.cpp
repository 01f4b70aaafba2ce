/*
 * Turns a metrics frame into what a status item shows, speaks and publishes. Each part is read
 * from the frame and handed to a shared formatter for ratios, byte counts or rates, which yields
 * the text, the spoken words and a numeric sample together. The parts are then assembled into rows
 * laid out by StatusItemLayout. Callers enter through formatted(), which keeps the results for one
 * frame per thread and calls formatAfresh() only for an item and locale it has not yet seen with
 * that frame.
 */
#include "Vexa/StatusItems/StatusItemRenderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Vexa/Platform/L10n.h"
#include "Vexa/StatusItems/CompactStatusNumber.h"
#include "Vexa/StatusItems/StatusItemLayout.h"

namespace vexa {
namespace {

using Reading = StatusItemRenderer::Reading;
using Sample = StatusItemRenderer::Sample;

constexpr std::string_view down = "↓";
constexpr std::string_view up = "↑";

// Presence is tested first, so the value is read only when there is one. NaN, infinities and
// negative numbers count as no reading; callers may dereference after a true result.
bool usable(std::optional<double> value) { return value && std::isfinite(*value) && *value >= 0; }

Sample valued(double value) {
    Sample sample;
    // Adding zero turns a negative zero into zero, so it is never published as -0.
    sample.value = value + 0.0;
    return sample;
}

// The sample is left without a value, so a reader of the numbers sees a gap rather than a zero.
Reading unavailable() { return {"—", L10n::text("Value unavailable"), {}}; }

Reading ratio(std::optional<double> fraction, const Locale& locale) {
    if (!usable(fraction)) return unavailable();
    // Text and sample both use the capped value: 1.07 is shown and published as 1.0.
    const double capped = std::min(*fraction, 1.0);
    const std::string percent = formatPercent(capped, locale);
    return {percent, percent, valued(capped)};
}

Reading bytes(std::optional<double> value, const Locale& locale, bool compact) {
    const auto number = CompactStatusNumber::format(value, locale, compact);
    Reading reading{number.number + number.suffix, number.spokenBytes(), {}};
    // The number formatter also gets a missing or unusable value and supplies the text for it;
    // only the sample needs the check here.
    if (usable(value)) reading.sample = valued(*value);
    return reading;
}

// The arrow goes on real readings only. The dash for a missing one comes back bare, which
// bothWays() has to allow for.
Reading rate(std::optional<double> value, std::string_view arrow, const Locale& locale, bool compact) {
    if (!usable(value)) return unavailable();
    const auto number = CompactStatusNumber::format(value, locale, compact);
    return {std::string(arrow) + number.number + number.suffix, L10n::text("%@ per second", number.spokenBytes()),
            valued(*value)};
}

// Removes whole arrows by their byte length, since an arrow takes several bytes in UTF-8 and
// cutting one byte would leave broken text.
std::string_view trimmed(std::string_view text, std::string_view arrow) {
    while (text.starts_with(arrow)) text.remove_prefix(arrow.size());
    while (text.ends_with(arrow)) text.remove_suffix(arrow.size());
    return text;
}

Reading bothWays(const MetricsFrame& frame, const Locale& locale, bool compact) {
    std::optional<double> in, out;
    if (frame.network) {
        in = frame.network->bytesInPerSecond;
        out = frame.network->bytesOutPerSecond;
    }
    // With no inbound rate and an upload text of "↑5K", the trimmed pieces are "—" and "5K", and
    // the joined text is "↓— ↑5K".
    const Reading download = rate(in, down, locale, compact);
    const Reading upload = rate(out, up, locale, compact);
    Reading reading;
    // Each direction keeps its arrow, also when it has no reading.
    reading.text = std::string(down) + std::string(trimmed(download.text, down)) + " " + std::string(up) +
                   std::string(trimmed(upload.text, up));
    reading.spoken = L10n::text("Download: %@, upload: %@", download.spoken, upload.spoken);
    // The map is created even when both directions are missing, and then stays empty. A direction
    // without a reading is left out instead of being entered as zero, and the sample's single
    // value stays unset.
    reading.sample.numbers.emplace();
    if (download.sample.value) (*reading.sample.numbers)["down"] = *download.sample.value;
    if (upload.sample.value) (*reading.sample.numbers)["up"] = *upload.sample.value;
    return reading;
}

// The level is published as 0, 1 or 2, while the text is a short mark and the spoken form a full
// word.
Reading pressure(const MetricsFrame& frame) {
    if (!frame.memory || !frame.memory->pressure) return unavailable();
    switch (*frame.memory->pressure) {
        case MemoryPressure::normal: return {L10n::text("OK"), L10n::text("Normal"), valued(0)};
        case MemoryPressure::warning: return {"!", L10n::text("Warning"), valued(1)};
        case MemoryPressure::critical: return {"!!", L10n::text("Critical"), valued(2)};
    }
    return unavailable();
}

std::optional<double> freeSpace(const MetricsFrame& frame) {
    if (!frame.disk) return std::nullopt;
    auto volume = frame.disk->startupVolume();
    if (!volume) return std::nullopt;
    return static_cast<double>(volume->availableForImportantUsage);
}

std::optional<double> batteryFraction(const MetricsFrame& frame) {
    // A battery reported as not present gives no reading, even if a percentage is filled in.
    if (!frame.battery || !frame.battery->present || !frame.battery->percent) return std::nullopt;
    // ratio() takes 1.0 as full, so the percentage is scaled down first.
    return *frame.battery->percent / 100;
}

std::optional<double> busiestAccelerator(const MetricsFrame& frame) {
    if (!frame.gpu) return std::nullopt;
    std::optional<double> busiest;
    for (const auto& accelerator : frame.gpu->accelerators) {
        // Skipping unusable values first matters: a NaN taken as the busiest would stay, since no
        // later comparison with it is true. Readings of none, 0.3 and 0.7 give 0.7; with no usable
        // reading the result is empty and shows as a dash.
        if (!usable(accelerator.deviceUtilization)) continue;
        if (!busiest || *accelerator.deviceUtilization > *busiest) busiest = accelerator.deviceUtilization;
    }
    return busiest;
}

template <typename Snapshot, typename Field>
std::optional<double> field(const std::optional<Snapshot>& snapshot, Field Snapshot::*member) {
    if (!snapshot) return std::nullopt;
    return (*snapshot).*member;
}

Reading readingOf(MetricPart part, const MetricsFrame& frame, const Locale& locale, bool compact) {
    switch (part) {
        case MetricPart::cpuTotal: return ratio(field(frame.cpu, &CPUSnapshot::totalUsage), locale);
        case MetricPart::memoryUsed:
            return bytes(frame.memory ? std::optional<double>(static_cast<double>(frame.memory->used)) : std::nullopt,
                         locale, compact);
        case MetricPart::memoryPressure: return pressure(frame);
        case MetricPart::networkDown:
            return rate(frame.network ? frame.network->bytesInPerSecond : std::nullopt, down, locale, compact);
        case MetricPart::networkUp:
            return rate(frame.network ? frame.network->bytesOutPerSecond : std::nullopt, up, locale, compact);
        case MetricPart::networkBoth: return bothWays(frame, locale, compact);
        case MetricPart::diskRead:
            // Disk reads share the down arrow with downloads, and writes the up arrow with
            // uploads.
            return rate(frame.disk ? frame.disk->readBytesPerSecond : std::nullopt, down, locale, compact);
        case MetricPart::diskWrite:
            return rate(frame.disk ? frame.disk->writeBytesPerSecond : std::nullopt, up, locale, compact);
        case MetricPart::diskFree: return bytes(freeSpace(frame), locale, compact);
        case MetricPart::batteryPercent: return ratio(batteryFraction(frame), locale);
        case MetricPart::gpuUsage: return ratio(busiestAccelerator(frame), locale);
    }
    return unavailable();
}

}  // namespace

StatusItemRenderer::Reading StatusItemRenderer::reading(MetricPart part, const MetricsFrame& frame,
                                                        const Locale& locale, bool compact) {
    Reading reading = readingOf(part, frame, locale, compact);
    // Stamped here for every outcome, so a sample without a value still says which part it belongs
    // to.
    reading.sample.metric = std::string(toRaw(metricID(part)));
    reading.sample.part = std::string(wirePart(part));
    return reading;
}

namespace {

/// What was formatted with the last frame: a status item and the settings window's previews of
/// the same item format one frame with one item more than once (the item, the strip and the list).
struct FormattedWithFrame {
    // All entries belong to this frame, so the two must be replaced together.
    std::optional<MetricsFrame> frame;
    struct Entry {
        MenuBarItemConfig item;
        Locale locale;
        StatusItemRenderer::Formatted formatted;
    };
    std::vector<Entry> entries;
};

}  // namespace

StatusItemRenderer::Formatted StatusItemRenderer::formatted(const MenuBarItemConfig& item, const MetricsFrame& frame,
                                                            const Locale& locale) {
    // A guard against a list that would grow without end: the entries are the items shown.
    constexpr std::size_t mostKept = 32;
    // One cache per thread, so no locking is needed.
    thread_local FormattedWithFrame last;
    // The timestamps are compared first because that is cheap and settles most changes of frame.
    // Equal timestamps do not prove equal readings, so the full comparison must follow before an
    // entry is reused.
    if (!last.frame || last.frame->timestamp != frame.timestamp || !(*last.frame == frame)) {
        last.frame = frame;
        last.entries.clear();
    }
    for (const auto& entry : last.entries) {
        // The whole configuration is compared, not just the identifier, so an edited item is
        // formatted again within the same frame.
        if (entry.item == item && entry.locale == locale) return entry.formatted;
    }
    // A full list is emptied, not trimmed: the 33rd distinct entry becomes the only one, and the
    // others are formatted again when next asked for.
    if (last.entries.size() >= mostKept) last.entries.clear();
    last.entries.push_back({item, locale, formatAfresh(item, frame, locale)});
    return last.entries.back().formatted;
}

StatusItemRenderer::Formatted StatusItemRenderer::formatAfresh(const MenuBarItemConfig& item, const MetricsFrame& frame,
                                                               const Locale& locale) {
    Formatted result;
    result.model.width = StatusItemLayout::width(item);
    result.model.showsMeriduneMark = item.showsMeriduneMark();
    std::vector<std::string> spoken;
    for (const auto& parts : StatusItemLayout::rows(item)) {
        std::vector<StatusRenderModel::Segment> row;
        const std::size_t n = parts.size();
        for (std::size_t i = 0; i < n; ++i) {
            const MetricPart part = parts[i];
            // The count is for this row, not the item: three inline parts are all compact, but
            // stacked they form rows of two and one and are not. In a row of two, only a both-ways
            // network part is compact; its neighbour keeps the longer form.
            const bool compact = n > 2 || (n == 2 && part == MetricPart::networkBoth);
            Reading partReading = reading(part, frame, locale, compact);
            spoken.push_back(
                L10n::text("%@, %@: %@", StatusItemLayout::title(metricID(part)), title(part), partReading.spoken));
            // Every part adds a sample, with or without a value, in the item's own order.
            result.samples.push_back(partReading.sample);
            std::optional<std::string> symbol;
            // Only the first part of a row carries a symbol, so a stacked item shows two.
            if (item.display == MenuBarDisplay::iconText && i == 0) symbol = StatusItemLayout::symbol(part);
            // The text is moved out here, so this has to stay the last use of the reading.
            row.push_back({std::move(partReading.text), std::move(symbol), StatusItemLayout::preferredWidth(part)});
        }
        result.model.rows.push_back(std::move(row));
    }
    // The spoken parts of all rows are joined into one sentence, so the split into rows is not
    // heard.
    for (std::size_t i = 0; i < spoken.size(); ++i) {
        if (i > 0) result.model.spokenValue += "; ";
        result.model.spokenValue += spoken[i];
    }
    return result;
}

}  // namespace vexa
