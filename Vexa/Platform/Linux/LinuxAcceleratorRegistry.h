#pragma once

#include <string>

#include "Vexa/Platform/AcceleratorRegistry.h"
#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/RootFolder.h"

namespace vexa {

/// Graphics accelerators from /sys/class/drm: every "cardN" (not its connectors, not the render
/// nodes), in card-number order; the handle is N. "model" is the device's product name, "IOClass"
/// its driver; the entry identifier is the PCI address (domain << 16 | bus << 8 | devfn), none for a
/// card that is not on PCI. "PerformanceStatistics" holds "Device Utilization %" from amdgpu's
/// `gpu_busy_percent`, which is not read while the device is runtime-suspended (reading it would
/// wake the card); cards without a busy counter have an empty map, a card that is gone none.
class LinuxAcceleratorRegistry final : public AcceleratorRegistry {
public:
    explicit LinuxAcceleratorRegistry(const RootFolder& root = {});

    std::optional<std::vector<AcceleratorHandle>> accelerators() override;
    std::optional<PropertyMap> properties(AcceleratorHandle accelerator) override;
    std::optional<std::uint64_t> registryEntryID(AcceleratorHandle accelerator) override;
    std::optional<PropertyValue> property(AcceleratorHandle accelerator, std::string_view key) override;

    /// "dddd:bb:dd.f" as domain << 16 | bus << 8 | device << 3 | function.
    static std::optional<std::uint64_t> pciAddress(std::string_view slot);

private:
    std::string cardFolder(AcceleratorHandle accelerator) const;
    /// The value of "KEY=" in the device's uevent file.
    std::optional<std::string> ueventValue(AcceleratorHandle accelerator, std::string_view key);

    std::string folder_;
    KernelFileBuffer reader_;
};

}  // namespace vexa
