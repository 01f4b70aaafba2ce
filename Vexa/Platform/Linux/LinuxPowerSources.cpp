/*
 * Turns the kernel's power supply attributes into property maps: a state description for each
 * battery, and current, voltage and capacity figures for the first one. Both public calls start by
 * listing the supplies afresh, then read the chosen battery's attributes one small file at a time
 * through the shared `reader_`. No reading is carried over to the next call, so the calls may come
 * in any order. An attribute that can't be read selects a fallback or leaves its key out of the
 * map, while a folder that can't be listed makes the whole result empty.
 */
#include "Vexa/Platform/Linux/LinuxPowerSources.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vexa/Platform/Linux/FolderListing.h"

namespace vexa {

using namespace kernel_text;

namespace {

// sysfs counts in micro-units; the battery arithmetic reads milli-units.
constexpr std::int64_t microPerMilli = 1000;
// What a power source reports while it has no estimate.
constexpr std::int64_t noEstimate = -1;

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

// A driver may report anything a 64-bit field holds; the arithmetic below saturates instead of
// overflowing on such values.

/// Some drivers sign the current, some do not; the sign is taken from the charging state.
std::int64_t magnitude(std::int64_t value) { return value == smallest ? largest : value < 0 ? -value : value; }

// An overflowing product has no zero factor, so comparing the signs is enough to pick the limit.
std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) == (b < 0) ? largest : smallest;
}

// Subtraction overflows only when the signs differ, so the sign of `b` alone tells the direction:
// 0 - `smallest` gives `largest`.
std::int64_t saturatingDifference(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? largest : smallest;
}

// Converting a double outside the 64-bit range is undefined, hence the checks before the cast. The
// cast drops the fraction; -2^63 itself fits and passes through.
std::int64_t saturatingInteger(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double, unlike the largest 64-bit integer.
    if (value >= 0x1p63) return largest;
    if (value < -0x1p63) return smallest;
    return static_cast<std::int64_t>(value);
}

}  // namespace

LinuxPowerSources::LinuxPowerSources(const RootFolder& root) : folder_(root.path("/sys/class/power_supply/")) {}

std::optional<std::string> LinuxPowerSources::text(const std::string& supply, const char* attribute) {
    auto contents = reader_.read(folder_ + supply + "/" + attribute, KernelFileKind::generatedWhole);
    if (!contents) return std::nullopt;
    return std::string(trimTrailing(*contents));
}

// An unreadable file and text that isn't a number both come back empty, so callers treat them
// alike as a missing attribute.
std::optional<std::int64_t> LinuxPowerSources::number(const std::string& supply, const char* attribute) {
    auto contents = reader_.read(folder_ + supply + "/" + attribute, KernelFileKind::generatedWhole);
    if (!contents) return std::nullopt;
    return parseNumber<std::int64_t>(trimTrailing(*contents));
}

std::optional<LinuxPowerSources::Supplies> LinuxPowerSources::listSupplies() {
    FolderListing listing(folder_);
    if (!listing.valid()) return std::nullopt;
    std::vector<std::string> names;
    while (auto name = listing.next()) names.emplace_back(*name);
    // Sorted by character, so "BAT10" comes before "BAT2"; `batteryEntries` relies on this order
    // for its first battery.
    std::sort(names.begin(), names.end());

    Supplies supplies;
    for (const std::string& name : names) {
        // A supply without a `scope` file compares unequal and stays in.
        if (text(name, "scope") == "Device") continue;
        auto type = text(name, "type");
        if (!type) continue;
        if (*type == "Battery") {
            supplies.batteries.push_back(name);
        } else if (auto online = number(name, "online")) {
            // Known even when `online` is 0: `description` tells "unplugged" from "no supply
            // reports it".
            supplies.externalPowerKnown = true;
            supplies.externalPowerOnline = supplies.externalPowerOnline || *online != 0;
        }
    }
    return supplies;
}

PropertyMap LinuxPowerSources::description(const std::string& battery, const Supplies& supplies) {
    PropertyMap desc;
    desc["Type"] = "InternalBattery";
    if (auto present = number(battery, "present")) desc["Is Present"] = *present != 0;

    auto status = text(battery, "status").value_or("Unknown");
    bool charging = status == "Charging";
    bool discharging = status == "Discharging";

    // Charge and energy counters: whichever family the driver reports.
    auto energyNow = number(battery, "energy_now");
    auto energyFull = number(battery, "energy_full");
    std::optional<std::int64_t> rate;
    // Both energy counters or neither: a lone one is overwritten below, so that µWh never meets
    // µAh in one calculation.
    if (energyNow && energyFull) {
        rate = number(battery, "power_now");
        auto current = number(battery, "current_now");
        auto voltage = number(battery, "voltage_now");
        // 2,000,000 µA × 12,000,000 µV / 1,000,000 = 24,000,000 µW.
        if (!rate && current && voltage)
            rate = saturatingProduct(magnitude(*current), *voltage) / 1'000'000;  // µA × µV → µW
    } else {
        energyNow = number(battery, "charge_now");
        energyFull = number(battery, "charge_full");
        rate = number(battery, "current_now");
    }
    if (rate) rate = magnitude(*rate);

    // With `capacity` the pair is a percentage of 100, otherwise milli-units of charge or energy;
    // only the ratio of the two means the same in both cases.
    if (auto capacity = number(battery, "capacity")) {
        desc["Current Capacity"] = *capacity;
        desc["Max Capacity"] = 100;
    } else if (energyNow && energyFull) {
        desc["Current Capacity"] = *energyNow / microPerMilli;
        desc["Max Capacity"] = *energyFull / microPerMilli;
    }
    desc["Is Charging"] = charging;

    // Charging proves external power even if every supply says offline. "Full" counts only when no
    // supply reports `online`; with one reporting 0, a full battery is on "Battery Power".
    bool onExternalPower = supplies.externalPowerOnline || charging ||
                           (!supplies.externalPowerKnown && (status == "Full" || status == "Not charging"));
    desc["Power Source State"] = onExternalPower ? "AC Power" : "Battery Power";

    // The driver's own estimate, in seconds, comes first. Otherwise the amount is divided by the
    // rate, which share a unit family: 30,000,000 µWh at 15,000,000 µW gives 30,000,000 × 60 /
    // 15,000,000 = 120 minutes. A zero rate gives no estimate, which also avoids dividing by zero.
    auto minutes = [&](const char* reported, std::optional<std::int64_t> amount, bool applies) -> std::int64_t {
        if (!applies) return noEstimate;
        if (auto seconds = number(battery, reported)) return *seconds / 60;
        if (amount && rate && *rate > 0 && *amount >= 0) return saturatingProduct(*amount, 60) / *rate;
        return noEstimate;
    };
    std::optional<std::int64_t> missing;
    // A counter above the full mark counts as nothing missing, not as a negative amount.
    if (energyNow && energyFull) missing = std::max<std::int64_t>(saturatingDifference(*energyFull, *energyNow), 0);
    desc["Time to Full Charge"] = minutes("time_to_full_now", missing, charging);
    desc["Time to Empty"] = minutes("time_to_empty_now", energyNow, discharging);
    return desc;
}

PropertyMap LinuxPowerSources::registryEntry(const std::string& battery) {
    PropertyMap entry;
    auto status = text(battery, "status").value_or("Unknown");
    // Any status but "Discharging", a missing one included, gives a positive current. `magnitude`
    // never returns `smallest`, so multiplying by -1 can't overflow: 1,500,000 µA while
    // discharging becomes -1500 mA.
    std::int64_t sign = status == "Discharging" ? -1 : 1;

    auto voltage = number(battery, "voltage_now");  // µV
    if (voltage) entry["Voltage"] = *voltage / microPerMilli;
    if (auto current = number(battery, "current_now")) {
        entry["InstantAmperage"] = sign * magnitude(*current) / microPerMilli;
    } else if (auto power = number(battery, "power_now"); power && voltage && *voltage > 0) {
        // µW ÷ µV is amperes; × 1000 gives mA.
        entry["InstantAmperage"] =
            sign * saturatingInteger(static_cast<double>(magnitude(*power)) / static_cast<double>(*voltage) * 1000.0);
    }
    if (auto average = number(battery, "current_avg")) entry["Amperage"] = sign * magnitude(*average) / microPerMilli;
    if (auto cycles = number(battery, "cycle_count")) entry["CycleCount"] = *cycles;

    // Full and design capacity from the same family, so that their ratio is the health.
    auto full = number(battery, "charge_full");
    auto design = number(battery, "charge_full_design");
    // One missing figure replaces both, even if the other charge figure was read.
    if (!full || !design) {
        full = number(battery, "energy_full");
        design = number(battery, "energy_full_design");
    }
    if (full) entry["NominalChargeCapacity"] = *full / microPerMilli;
    if (design) entry["DesignCapacity"] = *design / microPerMilli;
    return entry;
}

// Empty when the supplies can't be listed; a machine without batteries gives an empty vector
// instead.
std::optional<std::vector<std::optional<PropertyValue>>> LinuxPowerSources::sourceDescriptions() {
    auto supplies = listSupplies();
    if (!supplies) return std::nullopt;
    std::vector<std::optional<PropertyValue>> descriptions;
    for (const std::string& battery : supplies->batteries) descriptions.emplace_back(description(battery, *supplies));
    return descriptions;
}

std::optional<std::vector<std::optional<PropertyValue>>> LinuxPowerSources::batteryEntries() {
    auto supplies = listSupplies();
    if (!supplies) return std::nullopt;
    std::vector<std::optional<PropertyValue>> entries;
    // `front` needs a non-empty list; without a battery the result is an empty vector.
    if (!supplies->batteries.empty()) entries.emplace_back(registryEntry(supplies->batteries.front()));
    return entries;
}

}  // namespace vexa
