/*
 * Converts metric snapshots to JSON and back, and offers a few lookups on them. Writers fill an
 * ordered object member by member; readers go from a `from_json` overload to one `decode` template
 * shared by both JSON types, which uses the strictjson helpers and, for nested types, `decoded`. A
 * snapshot's `decode` fills a local object and assigns it at the end, so an exception on the way
 * leaves the target unchanged. Each key is spelled in both the writer and the reader, and the two
 * must be changed together.
 */
#include "Vexa/MetricsEngine/MetricSnapshot.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vexa/Platform/StrictJSON.h"

namespace vexa {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace strictjson;

std::string_view toRaw(CPUCluster cluster) {
    switch (cluster) {
        case CPUCluster::performance: return "performance";
        case CPUCluster::efficiency: return "efficiency";
        case CPUCluster::unknown: return "unknown";
    }
    return "";
}

// Searches with `toRaw`, so the names stand in one place. A new cluster must also join this list,
// or it would be written but not read back.
std::optional<CPUCluster> cpuClusterFromRaw(std::string_view raw) {
    for (auto c : {CPUCluster::performance, CPUCluster::efficiency, CPUCluster::unknown}) {
        if (toRaw(c) == raw) return c;
    }
    return std::nullopt;
}

std::string_view toRaw(MemoryPressure pressure) {
    switch (pressure) {
        case MemoryPressure::normal: return "normal";
        case MemoryPressure::warning: return "warning";
        case MemoryPressure::critical: return "critical";
    }
    return "";
}

std::optional<MemoryPressure> memoryPressureFromRaw(std::string_view raw) {
    for (auto p : {MemoryPressure::normal, MemoryPressure::warning, MemoryPressure::critical}) {
        if (toRaw(p) == raw) return p;
    }
    return std::nullopt;
}

// Gives a copy, which stays valid when the snapshot goes away; `findStartupVolume` avoids the copy
// but points into `volumes`.
std::optional<VolumeSnapshot> DiskSnapshot::startupVolume() const {
    if (const VolumeSnapshot* volume = findStartupVolume()) return *volume;
    return std::nullopt;
}

// Two passes, so that "/" wins wherever it stands in the list: with the data volume first and "/"
// second, one combined pass would return the data volume. The pointer is null when neither is
// listed, and it is invalidated by any change that reallocates `volumes`.
const VolumeSnapshot* DiskSnapshot::findStartupVolume() const {
    for (const auto& v : volumes) {
        if (v.mountPath == "/") return &v;
    }
    for (const auto& v : volumes) {
        if (v.mountPath == "/System/Volumes/Data") return &v;
    }
    return nullptr;
}

// 0 stands for no registry number, in which case the name has to tell accelerators apart.
std::string GPUAccelerator::id() const { return registryID != 0 ? std::to_string(registryID) : name; }

// A frame made without a time takes the current one; the decoder uses the constructor with a date
// instead.
MetricsFrame::MetricsFrame() : timestamp(Clock::system().now()) {}

namespace {

// Turns `from_json`, which fills an argument, into a callable that returns the value, the form
// handed to `readList` and `readOptional`. The JSON type is left to the call, so `decoded<T>` is
// passed without naming it. `T` must be default-constructible.
template <typename T>
struct Decoded {
    template <typename Json>
    T operator()(const Json& value) const {
        T out;
        // Found through the namespace of `T` when the template is instantiated, which is how it
        // reaches the overloads defined further down.
        from_json(value, out);
        return out;
    }
};
template <typename T>
constexpr Decoded<T> decoded{};

}  // namespace

// Enumerations are written by name, not by number, so reordering the enumerators does not change
// the meaning of stored text. Both JSON types need their own overload.
void to_json(json& j, MetricID v) { j = std::string(toRaw(v)); }
void to_json(ordered_json& j, MetricID v) { j = std::string(toRaw(v)); }
template <typename Json>
void decode(const Json& j, MetricID& v) {
    auto id = metricIDFromRaw(readString(j));
    // An unknown name is an error, not a default value; the exception leaves `v` as it was.
    if (!id) throw std::invalid_argument("unknown metric identifier");
    v = *id;
}
void to_json(json& j, CPUCluster v) { j = std::string(toRaw(v)); }
void to_json(ordered_json& j, CPUCluster v) { j = std::string(toRaw(v)); }
template <typename Json>
void decode(const Json& j, CPUCluster& v) {
    auto c = cpuClusterFromRaw(readString(j));
    if (!c) throw std::invalid_argument("unknown CPU cluster");
    v = *c;
}
void to_json(json& j, MemoryPressure v) { j = std::string(toRaw(v)); }
void to_json(ordered_json& j, MemoryPressure v) { j = std::string(toRaw(v)); }
template <typename Json>
void decode(const Json& j, MemoryPressure& v) {
    auto p = memoryPressureFromRaw(readString(j));
    if (!p) throw std::invalid_argument("unknown memory pressure");
    v = *p;
}

// Assigning a new object first discards whatever `j` held; the members then keep the order in
// which they are assigned. The library dumps a double that is not finite as null.
void to_json(ordered_json& j, const CPUSnapshot& v) {
    j = ordered_json::object();
    j["timestamp"] = writeDate(v.timestamp);
    j["totalUsage"] = v.totalUsage;
    j["user"] = v.user;
    j["system"] = v.system;
    j["idle"] = v.idle;
    j["perCoreUsage"] = v.perCoreUsage;
    j["clusters"] = v.clusters;
    j["clusterMappingMethod"] = v.clusterMappingMethod;
    j["loadAverage"] = v.loadAverage;
}
template <typename Json>
void decode(const Json& j, CPUSnapshot& v) {
    // Collects the result apart from `v`: if "loadAverage" fails as the last member, `v` has
    // received none of the earlier ones either.
    CPUSnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.totalUsage = readDouble(member(j, "totalUsage"));
    out.user = readDouble(member(j, "user"));
    out.system = readDouble(member(j, "system"));
    out.idle = readDouble(member(j, "idle"));
    // The lists are read independently; nothing here requires as many clusters as cores.
    out.perCoreUsage = readList<double>(member(j, "perCoreUsage"), readDouble<Json>);
    out.clusters = readList<CPUCluster>(member(j, "clusters"), decoded<CPUCluster>);
    out.clusterMappingMethod = readString(member(j, "clusterMappingMethod"));
    out.loadAverage = readList<double>(member(j, "loadAverage"), readDouble<Json>);
    v = std::move(out);
}

void to_json(ordered_json& j, const MemorySnapshot& v) {
    j = ordered_json::object();
    j["timestamp"] = writeDate(v.timestamp);
    j["total"] = v.total;
    j["used"] = v.used;
    j["app"] = v.app;
    j["wired"] = v.wired;
    j["compressed"] = v.compressed;
    j["cached"] = v.cached;
    j["free"] = v.free;
    writeOptional(j, "swapUsed", v.swapUsed);
    writeOptional(j, "swapTotal", v.swapTotal);
    writeOptional(j, "pressure", v.pressure);
}
template <typename Json>
void decode(const Json& j, MemorySnapshot& v) {
    MemorySnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.total = readUInt64(member(j, "total"));
    out.used = readUInt64(member(j, "used"));
    out.app = readUInt64(member(j, "app"));
    out.wired = readUInt64(member(j, "wired"));
    out.compressed = readUInt64(member(j, "compressed"));
    out.cached = readUInt64(member(j, "cached"));
    out.free = readUInt64(member(j, "free"));
    // The object and the key are passed, not a looked-up member, so `readOptional` does the lookup
    // itself and `member` is not applied to a value that may be missing.
    out.swapUsed = readOptional<std::uint64_t>(j, "swapUsed", readUInt64<Json>);
    out.swapTotal = readOptional<std::uint64_t>(j, "swapTotal", readUInt64<Json>);
    // The pressure arrives as a name; one that `memoryPressureFromRaw` does not know throws in the
    // decoder.
    out.pressure = readOptional<MemoryPressure>(j, "pressure", decoded<MemoryPressure>);
    v = std::move(out);
}

void to_json(ordered_json& j, const InterfaceCounters& v) {
    j = ordered_json::object();
    j["name"] = v.name;
    j["bytesIn"] = v.bytesIn;
    j["bytesOut"] = v.bytesOut;
    j["isUp"] = v.isUp;
}
template <typename Json>
void decode(const Json& j, InterfaceCounters& v) {
    InterfaceCounters out;
    out.name = readString(member(j, "name"));
    out.bytesIn = readUInt64(member(j, "bytesIn"));
    out.bytesOut = readUInt64(member(j, "bytesOut"));
    out.isUp = readBool(member(j, "isUp"));
    v = std::move(out);
}

// The totals are required, but the rates are optional; `MetricHistory::record` adds no point for
// an absent rate, which keeps it distinct from a rate of 0.
void to_json(ordered_json& j, const NetworkSnapshot& v) {
    j = ordered_json::object();
    j["timestamp"] = writeDate(v.timestamp);
    writeOptional(j, "primaryInterface", v.primaryInterface);
    writeOptional(j, "bytesInPerSecond", v.bytesInPerSecond);
    writeOptional(j, "bytesOutPerSecond", v.bytesOutPerSecond);
    j["totalBytesIn"] = v.totalBytesIn;
    j["totalBytesOut"] = v.totalBytesOut;
    j["interfaces"] = v.interfaces;
    j["sessionBytesIn"] = v.sessionBytesIn;
    j["sessionBytesOut"] = v.sessionBytesOut;
}
template <typename Json>
void decode(const Json& j, NetworkSnapshot& v) {
    NetworkSnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.primaryInterface = readOptional<std::string>(j, "primaryInterface", readString<Json>);
    out.bytesInPerSecond = readOptional<double>(j, "bytesInPerSecond", readDouble<Json>);
    out.bytesOutPerSecond = readOptional<double>(j, "bytesOutPerSecond", readDouble<Json>);
    out.totalBytesIn = readUInt64(member(j, "totalBytesIn"));
    out.totalBytesOut = readUInt64(member(j, "totalBytesOut"));
    out.interfaces = readList<InterfaceCounters>(member(j, "interfaces"), decoded<InterfaceCounters>);
    out.sessionBytesIn = readUInt64(member(j, "sessionBytesIn"));
    out.sessionBytesOut = readUInt64(member(j, "sessionBytesOut"));
    v = std::move(out);
}

void to_json(ordered_json& j, const VolumeSnapshot& v) {
    j = ordered_json::object();
    j["name"] = v.name;
    j["mountPath"] = v.mountPath;
    j["total"] = v.total;
    j["availableForImportantUsage"] = v.availableForImportantUsage;
}
template <typename Json>
void decode(const Json& j, VolumeSnapshot& v) {
    VolumeSnapshot out;
    out.name = readString(member(j, "name"));
    out.mountPath = readString(member(j, "mountPath"));
    // Volume sizes are read as signed 64-bit values, unlike the unsigned byte counters of the disk
    // and the network; `MetricHistory::record` later converts the free space to double.
    out.total = readInt64(member(j, "total"));
    out.availableForImportantUsage = readInt64(member(j, "availableForImportantUsage"));
    v = std::move(out);
}

void to_json(ordered_json& j, const DiskSnapshot& v) {
    j = ordered_json::object();
    j["timestamp"] = writeDate(v.timestamp);
    writeOptional(j, "readBytesPerSecond", v.readBytesPerSecond);
    writeOptional(j, "writeBytesPerSecond", v.writeBytesPerSecond);
    j["totalReadBytes"] = v.totalReadBytes;
    j["totalWriteBytes"] = v.totalWriteBytes;
    j["volumes"] = v.volumes;
}
template <typename Json>
void decode(const Json& j, DiskSnapshot& v) {
    DiskSnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.readBytesPerSecond = readOptional<double>(j, "readBytesPerSecond", readDouble<Json>);
    out.writeBytesPerSecond = readOptional<double>(j, "writeBytesPerSecond", readDouble<Json>);
    out.totalReadBytes = readUInt64(member(j, "totalReadBytes"));
    out.totalWriteBytes = readUInt64(member(j, "totalWriteBytes"));
    out.volumes = readList<VolumeSnapshot>(member(j, "volumes"), decoded<VolumeSnapshot>);
    v = std::move(out);
}

// `percent` is kept on a scale of 0 to 100, as `MetricHistory::record` shows by dividing it by
// 100: 75 becomes 0.75 in the history.
void to_json(ordered_json& j, const BatterySnapshot& v) {
    j = ordered_json::object();
    j["timestamp"] = writeDate(v.timestamp);
    j["present"] = v.present;
    writeOptional(j, "percent", v.percent);
    j["isCharging"] = v.isCharging;
    j["isPluggedIn"] = v.isPluggedIn;
    writeOptional(j, "powerWatts", v.powerWatts);
    writeOptional(j, "cycleCount", v.cycleCount);
    writeOptional(j, "health", v.health);
    writeOptional(j, "timeRemainingMinutes", v.timeRemainingMinutes);
    j["rawSourceFields"] = v.rawSourceFields;
}
template <typename Json>
void decode(const Json& j, BatterySnapshot& v) {
    BatterySnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.present = readBool(member(j, "present"));
    out.percent = readOptional<double>(j, "percent", readDouble<Json>);
    out.isCharging = readBool(member(j, "isCharging"));
    out.isPluggedIn = readBool(member(j, "isPluggedIn"));
    out.powerWatts = readOptional<double>(j, "powerWatts", readDouble<Json>);
    out.cycleCount = readOptional<std::int64_t>(j, "cycleCount", readInt64<Json>);
    out.health = readOptional<double>(j, "health", readDouble<Json>);
    out.timeRemainingMinutes = readOptional<std::int64_t>(j, "timeRemainingMinutes", readInt64<Json>);
    const auto& fields = member(j, "rawSourceFields");
    // Tested before the loop because an empty array or a null also has nothing to iterate and
    // would otherwise pass as an empty map.
    if (!fields.is_object()) wrongType(fields, "an object");
    for (auto it = fields.begin(); it != fields.end(); ++it) out.rawSourceFields[it.key()] = readString(it.value());
    v = std::move(out);
}

// `id()` is not written: it follows from the registry number and the name, which are both stored
// here.
void to_json(ordered_json& j, const GPUAccelerator& v) {
    j = ordered_json::object();
    j["registryID"] = v.registryID;
    j["name"] = v.name;
    writeOptional(j, "deviceUtilization", v.deviceUtilization);
    writeOptional(j, "rendererUtilization", v.rendererUtilization);
    writeOptional(j, "tilerUtilization", v.tilerUtilization);
}
template <typename Json>
void decode(const Json& j, GPUAccelerator& v) {
    GPUAccelerator out;
    out.registryID = readUInt64(member(j, "registryID"));
    out.name = readString(member(j, "name"));
    out.deviceUtilization = readOptional<double>(j, "deviceUtilization", readDouble<Json>);
    out.rendererUtilization = readOptional<double>(j, "rendererUtilization", readDouble<Json>);
    out.tilerUtilization = readOptional<double>(j, "tilerUtilization", readDouble<Json>);
    v = std::move(out);
}

void to_json(ordered_json& j, const GPUSnapshot& v) {
    j = ordered_json::object();
    j["timestamp"] = writeDate(v.timestamp);
    j["accelerators"] = v.accelerators;
}
template <typename Json>
void decode(const Json& j, GPUSnapshot& v) {
    GPUSnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    // An empty array gives an empty list; `MetricHistory::record` then finds no busiest
    // accelerator and adds no point.
    out.accelerators = readList<GPUAccelerator>(member(j, "accelerators"), decoded<GPUAccelerator>);
    v = std::move(out);
}

// The start value is kept beside the pid because the system reuses pids; the pair tells a process
// from a later one with the same number.
void to_json(ordered_json& j, const ProcessIdentity& v) {
    j = ordered_json::object();
    j["pid"] = v.pid;
    j["start"] = v.start;
}
template <typename Json>
void decode(const Json& j, ProcessIdentity& v) {
    ProcessIdentity out;
    // The target is 32 bits wide, so the type is named for `readInteger`, where the other counts
    // use the 64-bit readers.
    out.pid = readInteger<std::int32_t>(member(j, "pid"));
    out.start = readUInt64(member(j, "start"));
    v = out;
}

// The identity is a nested object: {"id":{"pid":…,"start":…},"name":…}. The CPU share is optional,
// the memory is not.
void to_json(ordered_json& j, const ProcessRow& v) {
    j = ordered_json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    writeOptional(j, "cpuPercent", v.cpuPercent);
    j["memory"] = v.memory;
}
template <typename Json>
void decode(const Json& j, ProcessRow& v) {
    ProcessRow out;
    out.id = decoded<ProcessIdentity>(member(j, "id"));
    out.name = readString(member(j, "name"));
    out.cpuPercent = readOptional<double>(j, "cpuPercent", readDouble<Json>);
    out.memory = readUInt64(member(j, "memory"));
    v = std::move(out);
}

// The two lists hold full rows and are stored independently, so a process that appears in both is
// written twice.
void to_json(ordered_json& j, const ProcessSnapshot& v) {
    j = ordered_json::object();
    j["cpu"] = v.cpu;
    j["memory"] = v.memory;
    j["skipped"] = v.skipped;
}
template <typename Json>
void decode(const Json& j, ProcessSnapshot& v) {
    ProcessSnapshot out;
    out.cpu = readList<ProcessRow>(member(j, "cpu"), decoded<ProcessRow>);
    out.memory = readList<ProcessRow>(member(j, "memory"), decoded<ProcessRow>);
    out.skipped = readInt64(member(j, "skipped"));
    v = std::move(out);
}

// A domain without a reading is an empty optional. Six of the seven parts carry a timestamp of
// their own next to the frame's; the process snapshot has none.
void to_json(ordered_json& j, const MetricsFrame& v) {
    j = ordered_json::object();
    j["timestamp"] = writeDate(v.timestamp);
    writeOptional(j, "cpu", v.cpu);
    writeOptional(j, "memory", v.memory);
    writeOptional(j, "network", v.network);
    writeOptional(j, "disk", v.disk);
    writeOptional(j, "battery", v.battery);
    writeOptional(j, "gpu", v.gpu);
    writeOptional(j, "processes", v.processes);
}
template <typename Json>
void decode(const Json& j, MetricsFrame& v) {
    // The date is read first because the frame is built from it; the default constructor would
    // read the clock for nothing.
    MetricsFrame out(readDate(member(j, "timestamp")));
    out.cpu = readOptional<CPUSnapshot>(j, "cpu", decoded<CPUSnapshot>);
    out.memory = readOptional<MemorySnapshot>(j, "memory", decoded<MemorySnapshot>);
    out.network = readOptional<NetworkSnapshot>(j, "network", decoded<NetworkSnapshot>);
    out.disk = readOptional<DiskSnapshot>(j, "disk", decoded<DiskSnapshot>);
    out.battery = readOptional<BatterySnapshot>(j, "battery", decoded<BatterySnapshot>);
    out.gpu = readOptional<GPUSnapshot>(j, "gpu", decoded<GPUSnapshot>);
    out.processes = readOptional<ProcessSnapshot>(j, "processes", decoded<ProcessSnapshot>);
    v = std::move(out);
}

// The library's `get<T>()` finds these overloads by argument-dependent lookup, and `decoded` uses
// them for nested types. The templates above are defined in a source file, so other sources can
// link only to these plain functions. A new type needs a writer, a `decode` and both lines here.
void from_json(const json& j, MetricID& v) { decode(j, v); }
void from_json(const ordered_json& j, MetricID& v) { decode(j, v); }
void from_json(const json& j, CPUCluster& v) { decode(j, v); }
void from_json(const ordered_json& j, CPUCluster& v) { decode(j, v); }
void from_json(const json& j, MemoryPressure& v) { decode(j, v); }
void from_json(const ordered_json& j, MemoryPressure& v) { decode(j, v); }
void from_json(const json& j, CPUSnapshot& v) { decode(j, v); }
void from_json(const ordered_json& j, CPUSnapshot& v) { decode(j, v); }
void from_json(const json& j, MemorySnapshot& v) { decode(j, v); }
void from_json(const ordered_json& j, MemorySnapshot& v) { decode(j, v); }
void from_json(const json& j, InterfaceCounters& v) { decode(j, v); }
void from_json(const ordered_json& j, InterfaceCounters& v) { decode(j, v); }
void from_json(const json& j, NetworkSnapshot& v) { decode(j, v); }
void from_json(const ordered_json& j, NetworkSnapshot& v) { decode(j, v); }
void from_json(const json& j, VolumeSnapshot& v) { decode(j, v); }
void from_json(const ordered_json& j, VolumeSnapshot& v) { decode(j, v); }
void from_json(const json& j, DiskSnapshot& v) { decode(j, v); }
void from_json(const ordered_json& j, DiskSnapshot& v) { decode(j, v); }
void from_json(const json& j, BatterySnapshot& v) { decode(j, v); }
void from_json(const ordered_json& j, BatterySnapshot& v) { decode(j, v); }
void from_json(const json& j, GPUAccelerator& v) { decode(j, v); }
void from_json(const ordered_json& j, GPUAccelerator& v) { decode(j, v); }
void from_json(const json& j, GPUSnapshot& v) { decode(j, v); }
void from_json(const ordered_json& j, GPUSnapshot& v) { decode(j, v); }
void from_json(const json& j, ProcessIdentity& v) { decode(j, v); }
void from_json(const ordered_json& j, ProcessIdentity& v) { decode(j, v); }
void from_json(const json& j, ProcessRow& v) { decode(j, v); }
void from_json(const ordered_json& j, ProcessRow& v) { decode(j, v); }
void from_json(const json& j, ProcessSnapshot& v) { decode(j, v); }
void from_json(const ordered_json& j, ProcessSnapshot& v) { decode(j, v); }
// `get<MetricsFrame>()` default-constructs its target, so that frame carries the current time
// until the decoded one replaces it.
void from_json(const json& j, MetricsFrame& v) { decode(j, v); }
void from_json(const ordered_json& j, MetricsFrame& v) { decode(j, v); }

}  // namespace vexa
