#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Vexa/Platform/PropertyValue.h"

namespace vexa {

/// A graphics accelerator as the registry lists it; meaningful only to the registry that gave it.
using AcceleratorHandle = std::uint64_t;

/// The graphics accelerators of the hardware registry and their properties.
class AcceleratorRegistry {
public:
    virtual ~AcceleratorRegistry() = default;

    /// The accelerators in the registry's order; none when the lookup fails.
    virtual std::optional<std::vector<AcceleratorHandle>> accelerators() = 0;
    /// All properties of an accelerator ("model" as text or bytes, "IOClass"); none when they
    /// cannot be read.
    virtual std::optional<PropertyMap> properties(AcceleratorHandle accelerator) = 0;
    /// The accelerator's registry entry identifier; none when the registry gives none.
    virtual std::optional<std::uint64_t> registryEntryID(AcceleratorHandle accelerator) = 0;
    /// One property, read afresh ("PerformanceStatistics": a map of numbers such as
    /// "Device Utilization %"); none when the accelerator has no such property.
    virtual std::optional<PropertyValue> property(AcceleratorHandle accelerator, std::string_view key) = 0;
};

}  // namespace vexa
