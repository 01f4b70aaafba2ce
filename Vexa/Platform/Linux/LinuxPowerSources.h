#pragma once

#include <string>

#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/RootFolder.h"
#include "Vexa/Platform/PowerSources.h"

namespace vexa {

/// Power sources from /sys/class/power_supply. Every supply of type "Battery" whose scope is
/// not "Device" (a mouse or headset reports its own battery) is an "InternalBattery" source, in
/// name order; mains and USB supplies only decide "Power Source State". The sysfs attributes are
/// presented under the key names the battery arithmetic reads, in its units (minutes, mV, mA,
/// mAh or mWh), and the registry entry is that of the first battery, the supply whose
/// description comes first.
class LinuxPowerSources final : public PowerSources {
public:
    explicit LinuxPowerSources(const RootFolder& root = {});

    std::optional<std::vector<std::optional<PropertyValue>>> sourceDescriptions() override;
    std::optional<std::vector<std::optional<PropertyValue>>> batteryEntries() override;

private:
    struct Supplies {
        std::vector<std::string> batteries;
        bool externalPowerKnown = false;
        bool externalPowerOnline = false;
    };
    std::optional<Supplies> listSupplies();
    PropertyMap description(const std::string& battery, const Supplies& supplies);
    PropertyMap registryEntry(const std::string& battery);
    std::optional<std::string> text(const std::string& supply, const char* attribute);
    std::optional<std::int64_t> number(const std::string& supply, const char* attribute);

    std::string folder_;
    KernelFileBuffer reader_;
};

}  // namespace vexa
