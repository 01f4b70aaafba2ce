#include "Vexa/Platform/Linux/LinuxAcceleratorRegistry.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace vexa {

LinuxAcceleratorRegistry::LinuxAcceleratorRegistry(std::string root) : folder_(rootPrefix(root) + "/sys/class/drm/") {}

std::string LinuxAcceleratorRegistry::cardFolder(AcceleratorHandle accelerator) const {
    return folder_ + "card" + std::to_string(accelerator) + "/";
}

std::optional<std::vector<AcceleratorHandle>> LinuxAcceleratorRegistry::accelerators() {
    DIR* dir = ::opendir(folder_.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<AcceleratorHandle> cards;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with("card")) continue;
        name.remove_prefix(4);
        AcceleratorHandle number = 0;
        auto result = std::from_chars(name.data(), name.data() + name.size(), number);
        // "card0-DP-1" is a connector of card0.
        if (result.ec != std::errc() || result.ptr != name.data() + name.size()) continue;
        cards.push_back(number);
    }
    ::closedir(dir);
    std::sort(cards.begin(), cards.end());
    return cards;
}

std::optional<std::string> LinuxAcceleratorRegistry::ueventValue(AcceleratorHandle accelerator, std::string_view key) {
    auto uevent = reader_.read(cardFolder(accelerator) + "device/uevent", KernelFileKind::generatedWhole);
    if (!uevent) return std::nullopt;
    std::string_view text = *uevent;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<PropertyMap> LinuxAcceleratorRegistry::properties(AcceleratorHandle accelerator) {
    std::string folder = cardFolder(accelerator);
    if (::access(folder.c_str(), F_OK) != 0) return std::nullopt;
    PropertyMap properties;
    if (auto product = reader_.read(folder + "device/product_name", KernelFileKind::generatedWhole)) {
        std::string_view name = trimTrailing(*product);
        if (!name.empty()) properties["model"] = std::string(name);
    }
    if (auto driver = ueventValue(accelerator, "DRIVER"); driver && !driver->empty()) properties["IOClass"] = *driver;
    return properties;
}

std::optional<std::uint64_t> LinuxAcceleratorRegistry::pciAddress(std::string_view slot) {
    // dddd:bb:dd.f, all hexadecimal
    unsigned domain = 0, bus = 0, device = 0, function = 0;
    auto field = [&](std::string_view& rest, unsigned& value, char separator) {
        auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, 16);
        if (result.ec != std::errc()) return false;
        rest.remove_prefix(static_cast<std::size_t>(result.ptr - rest.data()));
        if (separator == '\0') return rest.empty();
        if (rest.empty() || rest.front() != separator) return false;
        rest.remove_prefix(1);
        return true;
    };
    std::string_view rest = slot;
    if (!field(rest, domain, ':') || !field(rest, bus, ':') || !field(rest, device, '.') ||
        !field(rest, function, '\0'))
        return std::nullopt;
    if (domain > 0xFFFF || bus > 0xFF || device > 0x1F || function > 0x7) return std::nullopt;
    return static_cast<std::uint64_t>(domain) << 16 | bus << 8 | device << 3 | function;
}

std::optional<std::uint64_t> LinuxAcceleratorRegistry::registryEntryID(AcceleratorHandle accelerator) {
    auto slot = ueventValue(accelerator, "PCI_SLOT_NAME");
    if (!slot) return std::nullopt;
    return pciAddress(*slot);
}

std::optional<PropertyValue> LinuxAcceleratorRegistry::property(AcceleratorHandle accelerator, std::string_view key) {
    if (key != "PerformanceStatistics") return std::nullopt;
    std::string folder = cardFolder(accelerator);
    PropertyMap statistics;
    auto runtimeStatus = reader_.read(folder + "device/power/runtime_status", KernelFileKind::generatedWhole);
    if (runtimeStatus && trimTrailing(*runtimeStatus) == "suspended") return statistics;
    if (auto busy = reader_.read(folder + "device/gpu_busy_percent", KernelFileKind::generatedWhole)) {
        if (auto percent = parseInteger(*busy)) statistics["Device Utilization %"] = *percent;
        return statistics;
    }
    if (!runtimeStatus && ::access(folder.c_str(), F_OK) != 0) return std::nullopt;
    return statistics;
}

}  // namespace vexa
