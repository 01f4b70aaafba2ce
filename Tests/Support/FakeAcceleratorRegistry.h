/*
 * Answers registry queries from a list the test fills in. accelerators() hands out the handles,
 * and the calls by handle look the entry up again through find(), so an edit to the list shows on
 * the next call. The counter rises for the listing only, not for the calls by handle.
 */
#pragma once

#include "Vexa/Platform/AcceleratorRegistry.h"

namespace vexa::testing {

/// A registry of scripted accelerators; counts the lookups.
class FakeAcceleratorRegistry final : public AcceleratorRegistry {
public:
    struct Accelerator {
        AcceleratorHandle handle = 0;
        std::optional<PropertyMap> properties = PropertyMap{};
        std::optional<std::uint64_t> entryID;
        /// "PerformanceStatistics"; none when the accelerator has none.
        std::optional<PropertyValue> statistics = PropertyValue(PropertyMap{});
    };

    // Unset makes accelerators() return nullopt and lookups by handle find nothing; an empty list
    // is a listing that succeeds with no handles.
    std::optional<std::vector<Accelerator>> listed = std::vector<Accelerator>{};
    int lookups = 0;

    std::optional<std::vector<AcceleratorHandle>> accelerators() override {
        ++lookups;
        if (!listed) return std::nullopt;
        std::vector<AcceleratorHandle> handles;
        for (const Accelerator& accelerator : *listed) handles.push_back(accelerator.handle);
        return handles;
    }
    std::optional<PropertyMap> properties(AcceleratorHandle handle) override {
        const Accelerator* accelerator = find(handle);
        return accelerator ? accelerator->properties : std::nullopt;
    }
    std::optional<std::uint64_t> registryEntryID(AcceleratorHandle handle) override {
        const Accelerator* accelerator = find(handle);
        return accelerator ? accelerator->entryID : std::nullopt;
    }
    std::optional<PropertyValue> property(AcceleratorHandle handle, std::string_view key) override {
        const Accelerator* accelerator = find(handle);
        if (!accelerator || key != "PerformanceStatistics") return std::nullopt;
        return accelerator->statistics;
    }

    // The first match wins: of two entries left at handle 0, the second is never found. The
    // pointer goes into `listed` and dangles once that vector reallocates.
    Accelerator* find(AcceleratorHandle handle) {
        if (!listed) return nullptr;
        for (Accelerator& accelerator : *listed)
            if (accelerator.handle == handle) return &accelerator;
        return nullptr;
    }
};

}  // namespace vexa::testing
