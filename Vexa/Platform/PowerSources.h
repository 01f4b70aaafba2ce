#pragma once

#include <optional>
#include <vector>

#include "Vexa/Platform/PropertyValue.h"

namespace vexa {

/// The system's power-source information and the battery's hardware-registry entries.
class PowerSources {
public:
    virtual ~PowerSources() = default;

    /// The description of each power source, in the system's order; an entry is absent when its
    /// description cannot be read. None when the power-source information itself is unavailable.
    /// A description is a map with keys such as "Type" ("InternalBattery" for the machine's own
    /// battery), "Is Present", "Current Capacity", "Max Capacity", "Is Charging",
    /// "Power Source State" ("AC Power" or "Battery Power"), "Time to Full Charge" and
    /// "Time to Empty" (minutes).
    virtual std::optional<std::vector<std::optional<PropertyValue>>> sourceDescriptions() = 0;

    /// The properties of each battery registry entry, in lookup order; an entry is absent when its
    /// properties cannot be read. None when the lookup fails. Keys such as "Voltage" (mV),
    /// "InstantAmperage" and "Amperage" (mA, negative while discharging), "CycleCount",
    /// "DesignCapacity", "NominalChargeCapacity", "AppleRawMaxCapacity", possibly nested under
    /// "BatteryData".
    virtual std::optional<std::vector<std::optional<PropertyValue>>> batteryEntries() = 0;
};

}  // namespace vexa
