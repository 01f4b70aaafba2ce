/*
 * Answers questions about graphics cards by turning a handle N into the folder "cardN" and reading
 * small sysfs files below it. Nothing about a card is cached between calls, so each answer
 * reflects the files at that moment. The file reads share one buffer, so a value that must outlive
 * the next read is copied into a string first.
 */
#include "Vexa/Platform/Linux/LinuxAcceleratorRegistry.h"

#include <unistd.h>

#include <algorithm>

#include "Vexa/Platform/Linux/FolderListing.h"

namespace vexa {

using namespace kernel_text;

LinuxAcceleratorRegistry::LinuxAcceleratorRegistry(const RootFolder& root) : folder_(root.path("/sys/class/drm/")) {}

std::string LinuxAcceleratorRegistry::cardFolder(AcceleratorHandle accelerator) const {
    return folder_ + "card" + std::to_string(accelerator) + "/";
}

std::optional<std::vector<AcceleratorHandle>> LinuxAcceleratorRegistry::accelerators() {
    FolderListing listing(folder_);
    if (!listing.valid()) return std::nullopt;
    std::vector<AcceleratorHandle> cards;
    while (auto name = listing.next()) {
        // A name such as "renderD128" fails here. "card0-DP-1" passes but leaves "0-DP-1", which
        // parseNumber refuses because digits must fill the whole field.
        if (!name->starts_with("card")) continue;
        // "card0-DP-1" is a connector of card0.
        if (auto number = parseNumber<AcceleratorHandle>(name->substr(4))) cards.push_back(*number);
    }
    // A folder listing has no promised order; sorting the numbers, not the names, puts card2
    // before card10.
    std::sort(cards.begin(), cards.end());
    return cards;
}

std::optional<std::string> LinuxAcceleratorRegistry::ueventValue(AcceleratorHandle accelerator, std::string_view key) {
    auto uevent = reader_.read(cardFolder(accelerator) + "device/uevent", KernelFileKind::generatedWhole);
    if (!uevent) return std::nullopt;
    std::string_view text = *uevent, line;
    while (nextLine(text, line)) {
        // The '=' must follow the key directly, so "DRIVER" does not match a longer key that
        // begins with it. The size test comes first to keep the index inside the line. "DRIVER="
        // yields an empty string, not none.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

std::optional<PropertyMap> LinuxAcceleratorRegistry::properties(AcceleratorHandle accelerator) {
    std::string folder = cardFolder(accelerator);
    // Separates a card that is gone (none) from one whose files offer no name or driver (an empty
    // map).
    if (::access(folder.c_str(), F_OK) != 0) return std::nullopt;
    PropertyMap properties;
    if (auto product = reader_.read(folder + "device/product_name", KernelFileKind::generatedWhole)) {
        // This view points into the shared buffer, so the name has to be copied before ueventValue
        // reads the next file.
        std::string_view name = trimTrailing(*product);
        if (!name.empty()) properties["model"] = std::string(name);
    }
    if (auto driver = ueventValue(accelerator, "DRIVER"); driver && !driver->empty()) properties["IOClass"] = *driver;
    return properties;
}

std::optional<std::uint64_t> LinuxAcceleratorRegistry::pciAddress(std::string_view slot) {
    // dddd:bb:dd.f, all hexadecimal
    std::string_view rest = slot;
    // Each field up to its separator; the last one up to the end.
    auto field = [&](char separator) -> std::optional<std::uint64_t> {
        std::size_t end = separator == '\0' ? rest.size() : rest.find(separator);
        if (end == std::string_view::npos) return std::nullopt;
        auto value = parseNumber<std::uint64_t>(rest.substr(0, end), 16);
        // Steps over the separator too, except after the last field, where nothing is left to
        // skip. The four calls below therefore have to run in the order of the text.
        rest.remove_prefix(end == rest.size() ? end : end + 1);
        return value;
    };
    auto domain = field(':');
    auto bus = field(':');
    auto device = field('.');
    auto function = field('\0');
    if (!domain || !bus || !device || !function) return std::nullopt;
    // The limits are the widths of the fields (16, 8, 5 and 3 bits), so the shifted parts cannot
    // overlap.
    if (*domain > 0xFFFF || *bus > 0xFF || *device > 0x1F || *function > 0x7) return std::nullopt;
    // "0000:0a:1f.2" gives 0xA00 | 0xF8 | 2 = 0xAFA.
    return *domain << 16 | *bus << 8 | *device << 3 | *function;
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
    // Has to be read before the busy counter, because its answer decides whether that counter may
    // be touched.
    auto runtimeStatus = reader_.read(folder + "device/power/runtime_status", KernelFileKind::generatedWhole);
    if (runtimeStatus && trimTrailing(*runtimeStatus) == "suspended") return statistics;
    if (auto busy = reader_.read(folder + "device/gpu_busy_percent", KernelFileKind::generatedWhole)) {
        if (auto percent = parseNumber<std::int64_t>(trimTrailing(*busy)))
            statistics["Device Utilization %"] = *percent;
        return statistics;
    }
    // A status that could be read already proves that the card exists, so the folder is checked
    // only without one.
    if (!runtimeStatus && ::access(folder.c_str(), F_OK) != 0) return std::nullopt;
    return statistics;
}

}  // namespace vexa
