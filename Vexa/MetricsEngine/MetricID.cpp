/*
 * Names the metric domains: maps each identifier to its raw text and to an optional symbol, and
 * maps raw text back by searching the identifiers with `toRaw`, so one table serves both
 * directions.
 */
#include "Vexa/MetricsEngine/MetricID.h"

namespace vexa {

std::string_view symbolName(MetricID id) {
    switch (id) {
        case MetricID::cpu: return "cpu";
        case MetricID::memory: return "memorychip";
        case MetricID::network: return "wifi";
        case MetricID::disk: return "internaldrive";
        case MetricID::battery: return "battery.75percent";
        case MetricID::gpu: return "gpu";
        default: return {};
    }
}

// These texts are part of defaults keys and JSON documents, so changing one cuts off what was
// stored under it.
std::string_view toRaw(MetricID id) {
    switch (id) {
        case MetricID::cpu: return "cpu";
        case MetricID::memory: return "memory";
        case MetricID::network: return "network";
        case MetricID::disk: return "disk";
        case MetricID::battery: return "battery";
        case MetricID::gpu: return "gpu";
        case MetricID::sensors: return "sensors";
        case MetricID::power: return "power";
        case MetricID::processes: return "processes";
        case MetricID::netproc: return "netproc";
        case MetricID::combined: return "combined";
    }
    return "";
}

std::optional<MetricID> metricIDFromRaw(std::string_view raw) {
    for (MetricID id : allMetricIDs) {
        if (toRaw(id) == raw) return id;
    }
    return std::nullopt;
}

}  // namespace vexa
