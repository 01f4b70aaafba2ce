/*
 * Reports the utilization of each known accelerator. discover() caches handles, display names and
 * registry ids, so that sample() only has to fetch the changing statistics. An accelerator without
 * statistics is left out of the snapshot and causes a new lookup, whose result serves the next
 * call.
 */
#include "Vexa/MetricsEngine/Samplers/GPUSampler.h"

#include "Vexa/MetricsEngine/Samplers/DisplayText.h"
#include "Vexa/MetricsEngine/Samplers/GPUCalculation.h"

namespace vexa {

namespace {

// Tries the model as text, then the model as bytes, then the driver class, and ends with a fixed
// name.
std::string acceleratorName(const PropertyMap& properties) {
    if (const PropertyValue* model = findProperty(properties, "model")) {
        if (const std::string* text = model->text()) return *text;
        if (const PropertyBytes* bytes = model->bytes()) {
            std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            // Repair leaves valid UTF-8 unchanged, so equality serves as the validity test.
            // Invalid bytes fall through to the driver class instead of showing replacement
            // characters.
            if (DisplayText::repairUTF8(raw) == raw) return std::string(raw);
        }
    }
    if (const PropertyValue* driverClass = findProperty(properties, "IOClass"))
        if (const std::string* text = driverClass->text()) return *text;
    return "GPU";
}

}  // namespace

GPUSampler::GPUSampler(std::unique_ptr<AcceleratorRegistry> registry, const Clock& clock)
    : registry_(std::move(registry)), clock_(clock) {}

// Clearing first means a failed lookup leaves no stale handles. The time is set regardless, so
// after an empty result sample() returns none until the interval has passed.
void GPUSampler::discover(double at) {
    services_.clear();
    if (auto accelerators = registry_->accelerators()) {
        for (AcceleratorHandle handle : *accelerators) {
            // An accelerator whose properties cannot be read is still listed, under the fixed
            // name.
            PropertyMap properties = registry_->properties(handle).value_or(PropertyMap{});
            // Model names come from the device and are shown as they are: keep them harmless.
            std::string name = DisplayText::sanitize(acceleratorName(properties));
            // Sanitizing can drop every character, for instance from a name made only of control
            // characters.
            if (name.empty()) name = "GPU";
            services_.push_back({handle, std::move(name), registry_->registryEntryID(handle).value_or(0)});
        }
    }
    discoveredAt_ = at;
}

std::optional<GPUSnapshot> GPUSampler::sample() {
    double now = clock_.uptime();
    if (!discoveredAt_ || now - *discoveredAt_ >= rediscoveryInterval) discover(now);
    if (services_.empty()) return std::nullopt;

    GPUSnapshot snapshot;
    bool rediscover = false;
    for (const Service& service : services_) {
        auto statistics = registry_->property(service.handle, "PerformanceStatistics");
        const PropertyMap* map = statistics ? statistics->map() : nullptr;
        if (map == nullptr) {
            rediscover = true;
            continue;
        }
        GPUStatistics numbers;
        // Values that are not numbers are skipped, so a utilization stored as one comes out as
        // none.
        for (const auto& [key, value] : *map)
            if (auto number = value.doubleValue()) numbers.emplace(key, *number);

        GPUAccelerator accelerator;
        accelerator.registryID = service.registryID;
        accelerator.name = service.name;
        accelerator.deviceUtilization = GPUCalculation::utilization(numbers, "Device Utilization %");
        accelerator.rendererUtilization = GPUCalculation::utilization(numbers, "Renderer Utilization %");
        accelerator.tilerUtilization = GPUCalculation::utilization(numbers, "Tiler Utilization %");
        snapshot.accelerators.push_back(std::move(accelerator));
    }
    // Waits until the loop is over because discover() rebuilds services_, which the loop is
    // walking by reference.
    if (rediscover) discover(now);
    if (snapshot.accelerators.empty()) return std::nullopt;
    snapshot.timestamp = clock_.now();
    return snapshot;
}

}  // namespace vexa
