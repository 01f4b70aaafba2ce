#pragma once

#include "Vexa/Platform/PowerSources.h"

namespace vexa::testing {

/// Power sources that say what the test sets, and count the lookups.
class FakePowerSources final : public PowerSources {
public:
    std::optional<std::vector<std::optional<PropertyValue>>> descriptions = std::vector<std::optional<PropertyValue>>{};
    std::optional<std::vector<std::optional<PropertyValue>>> entries = std::vector<std::optional<PropertyValue>>{};
    int entryReads = 0;
    int descriptionReads = 0;

    /// One internal battery with this description (its "Type" is added) and this registry entry.
    void setBattery(PropertyMap description, PropertyMap entry = {}) {
        description["Type"] = "InternalBattery";
        descriptions = std::vector<std::optional<PropertyValue>>{PropertyValue(std::move(description))};
        entries = std::vector<std::optional<PropertyValue>>{PropertyValue(std::move(entry))};
    }

    std::optional<std::vector<std::optional<PropertyValue>>> sourceDescriptions() override {
        ++descriptionReads;
        return descriptions;
    }
    std::optional<std::vector<std::optional<PropertyValue>>> batteryEntries() override {
        ++entryReads;
        return entries;
    }
};

}  // namespace vexa::testing
