/*
 * Builds a BatterySnapshot from two sources: the power source description gives charge, state and
 * remaining time, the registry gives current, voltage, cycles and capacities. Each sample() looks
 * for the internal battery first and reads the registry only once one is found. Two cadences limit
 * the work: registry properties are cached between reads, and a result without a battery is
 * repeated until the next listing is due. This state changes without a lock, so calls on one
 * sampler must not overlap.
 */
#include "Vexa/MetricsEngine/Samplers/BatterySampler.h"

#include <algorithm>
#include <array>

namespace vexa {

namespace {

constexpr std::int64_t maxMinutes = 65534;  // 65535 and above mean "unknown"

/// The registry's entry for a key, else that of its "BatteryData" map, when it is a number. A
/// value of another type in the entry itself hides a number in "BatteryData".
class RegistryNumbers {
public:
    explicit RegistryNumbers(const PropertyMap& registry) : registry_(registry) {
        const PropertyValue* data = findProperty(registry, "BatteryData");
        batteryData_ = data != nullptr ? data->map() : nullptr;
    }

    // The entry's own value wins whatever its type; "BatteryData" is consulted only when the key
    // is missing from the entry.
    const PropertyValue* value(std::string_view key) const {
        if (const PropertyValue* own = findProperty(registry_, key)) return own;
        return batteryData_ != nullptr ? findProperty(*batteryData_, key) : nullptr;
    }

    const PropertyValue* number(std::string_view key) const {
        const PropertyValue* found = value(key);
        return found != nullptr && found->isNumber() ? found : nullptr;
    }

private:
    // Refers to the caller's map, and batteryData_ points inside it, so the map must outlive this
    // object and stay unchanged meanwhile.
    const PropertyMap& registry_;
    const PropertyMap* batteryData_ = nullptr;
};

const PropertyValue* numberIn(const PropertyMap& map, std::string_view key) {
    const PropertyValue* found = findProperty(map, key);
    return found != nullptr && found->isNumber() ? found : nullptr;
}

}  // namespace

BatterySampler::BatterySampler(std::unique_ptr<PowerSources> sources, const Clock& clock)
    : sources_(std::move(sources)), clock_(clock) {}

// The cadence records the time before the read is tried. After a failed read the cache therefore
// stays empty until the next interval, and registry values go absent instead of stale.
void BatterySampler::refreshRegistry() {
    if (!cadence_.refresh(clock_.uptime())) return;
    cachedRegistry_.clear();
    auto entries = sources_->batteryEntries();
    if (!entries) return;
    // With several entries the last one's properties remain.
    for (const auto& entry : *entries) {
        const PropertyMap* properties = entry ? entry->map() : nullptr;
        cachedRegistry_ = properties != nullptr ? *properties : PropertyMap{};
    }
}

std::optional<BatterySnapshot> BatterySampler::sample() {
    const auto noBattery = [this](bool readable) -> std::optional<BatterySnapshot> {
        // Starts the interval only on the change to having no battery. Restarting it on each
        // repeated answer would postpone the next listing for as long as ticks keep coming. If the
        // battery is first missed at uptime 100, ticks up to 109 repeat the answer and the one at
        // 110 lists again.
        if (!withoutBattery_) absentCadence_.lastRefresh = clock_.uptime();
        // Three states: empty while no absence is on record, true when the list was readable but
        // held no internal battery, false when it could not be read.
        withoutBattery_ = readable;
        if (!readable) return std::nullopt;
        BatterySnapshot none;
        none.timestamp = clock_.now();
        none.present = false;
        return none;
    };
    // A machine without a battery rarely gains one: no need to list its power supplies every tick.
    if (withoutBattery_ && !absentCadence_.refresh(clock_.uptime())) return noBattery(*withoutBattery_);

    auto descriptions = sources_->sourceDescriptions();
    if (!descriptions) return noBattery(false);

    const PropertyMap* desc = nullptr;
    // Iterates by reference because desc keeps pointing into the chosen element; descriptions must
    // live until the end of the method.
    for (const auto& description : *descriptions) {
        const PropertyMap* map = description ? description->map() : nullptr;
        if (map == nullptr || map->empty()) continue;
        const PropertyValue* type = findProperty(*map, "Type");
        const std::string* typeText = type != nullptr ? type->text() : nullptr;
        if (typeText != nullptr && *typeText == "InternalBattery") {
            desc = map;
            break;
        }
    }
    if (desc == nullptr) return noBattery(true);
    withoutBattery_.reset();

    refreshRegistry();
    // Built after refreshRegistry(), which clears and replaces the map this object points into.
    RegistryNumbers registry(cachedRegistry_);
    BatterySnapshot snapshot;

    const PropertyValue* isPresent = findProperty(*desc, "Is Present");
    // A missing or non-boolean entry counts as present, since an internal battery was listed.
    snapshot.present = isPresent != nullptr && isPresent->isBoolean() ? *isPresent->boolean() : true;

    const PropertyValue* current = numberIn(*desc, "Current Capacity");
    const PropertyValue* maximum = numberIn(*desc, "Max Capacity");
    // The check on the maximum prevents a division by zero. 4000 of 5000 gives 80, and 5100 of
    // 5000 is cut from 102 to 100.
    if (current != nullptr && maximum != nullptr && *maximum->doubleValue() > 0)
        snapshot.percent = std::clamp(*current->doubleValue() / *maximum->doubleValue() * 100.0, 0.0, 100.0);

    const PropertyValue* charging = findProperty(*desc, "Is Charging");
    snapshot.isCharging = charging != nullptr && charging->boolean() == true;
    const PropertyValue* state = findProperty(*desc, "Power Source State");
    snapshot.isPluggedIn = state != nullptr && state->text() != nullptr && *state->text() == "AC Power";

    const PropertyValue* amperage = registry.number("InstantAmperage");
    if (amperage == nullptr) amperage = registry.number("Amperage");
    const PropertyValue* voltage = registry.number("Voltage");
    // Milliamperes times millivolts are microwatts, hence the division by a million: -1500 mA at
    // 12000 mV gives -18 W.
    if (amperage != nullptr && voltage != nullptr && *voltage->doubleValue() > 0)
        snapshot.powerWatts =
            static_cast<double>(*amperage->integerValue()) * *voltage->doubleValue() / 1'000'000.0;  // mA × mV

    if (const PropertyValue* cycles = registry.number("CycleCount")) snapshot.cycleCount = cycles->integerValue();

    const PropertyValue* full = registry.number("AppleRawMaxCapacity");
    if (full == nullptr) full = registry.number("NominalChargeCapacity");
    const PropertyValue* design = registry.number("DesignCapacity");
    // 4500 of a designed 5000 gives 0.9. Either capacity at 0 or below leaves health absent.
    if (full != nullptr && design != nullptr && *full->doubleValue() > 0 && *design->doubleValue() > 0)
        snapshot.health = *full->doubleValue() / *design->doubleValue();

    if (const PropertyValue* minutes = numberIn(*desc, snapshot.isCharging ? "Time to Full Charge" : "Time to Empty")) {
        std::int64_t value = *minutes->integerValue();
        // 0 is kept as a real value; negative values and 65535 leave the field absent.
        if (value >= 0 && value <= maxMinutes) snapshot.timeRemainingMinutes = value;
    }

    static constexpr std::array<std::string_view, 6> sourceKeys = {
        "Current Capacity", "Max Capacity", "Is Charging", "Power Source State", "Time to Full Charge", "Time to Empty",
    };
    for (std::string_view key : sourceKeys) {
        if (const PropertyValue* value = findProperty(*desc, key))
            snapshot.rawSourceFields["IOPS." + std::string(key)] = value->description();
    }
    static constexpr std::array<std::string_view, 7> registryKeys = {
        "AppleRawMaxCapacity", "NominalChargeCapacity", "DesignCapacity", "Voltage", "InstantAmperage", "Amperage",
        "CycleCount",
    };
    // Goes through the same lookup as the calculations, so the text shows the value they saw,
    // including one from "BatteryData".
    for (std::string_view key : registryKeys) {
        const PropertyValue* value = registry.value(key);
        if (value != nullptr && value->isNumber()) snapshot.rawSourceFields[std::string(key)] = value->description();
    }

    snapshot.timestamp = clock_.now();
    return snapshot;
}

}  // namespace vexa
