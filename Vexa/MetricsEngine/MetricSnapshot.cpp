#include "Vexa/MetricsEngine/MetricSnapshot.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vexa {

using nlohmann::json;

std::string_view toRaw(CPUCluster cluster) {
    switch (cluster) {
        case CPUCluster::performance: return "performance";
        case CPUCluster::efficiency: return "efficiency";
        case CPUCluster::unknown: return "unknown";
    }
    return "";
}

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

std::optional<VolumeSnapshot> DiskSnapshot::startupVolume() const {
    for (const auto& v : volumes) {
        if (v.mountPath == "/") return v;
    }
    for (const auto& v : volumes) {
        if (v.mountPath == "/System/Volumes/Data") return v;
    }
    return std::nullopt;
}

std::string GPUAccelerator::id() const { return registryID != 0 ? std::to_string(registryID) : name; }

MetricsFrame::MetricsFrame() : timestamp(Clock::system().now()) {}

namespace {

// Strict readers: a value of the wrong kind fails the whole decoding, as a missing key does.
const json& member(const json& j, const char* key) {
    if (!j.is_object()) throw json::type_error::create(302, "expected an object", &j);
    return j.at(key);
}

[[noreturn]] void wrongKind(const json& v, const char* what) {
    throw json::type_error::create(302, std::string("expected ") + what, &v);
}

double readDouble(const json& v) {
    if (!v.is_number()) wrongKind(v, "a number");
    return v.get<double>();
}

std::uint64_t readUInt64(const json& v) {
    if (!v.is_number_integer() || (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() < 0)) {
        wrongKind(v, "an unsigned integer");
    }
    return v.get<std::uint64_t>();
}

std::int64_t readInt64(const json& v) {
    if (!v.is_number_integer()) wrongKind(v, "an integer");
    if (v.is_number_unsigned() &&
        v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        wrongKind(v, "a signed 64-bit integer");
    }
    return v.get<std::int64_t>();
}

bool readBool(const json& v) {
    if (!v.is_boolean()) wrongKind(v, "a Boolean");
    return v.get<bool>();
}

std::string readString(const json& v) {
    if (!v.is_string()) wrongKind(v, "a string");
    return v.get<std::string>();
}

Date readDate(const json& v) { return dateFromSecondsSince1970(readDouble(v)); }

json writeDate(Date date) { return secondsSince1970(date); }

template <typename T, typename Read>
std::optional<T> optionalMember(const json& j, const char* key, Read read) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return read(*it);
}

template <typename T, typename Read>
std::vector<T> listOf(const json& v, Read read) {
    if (!v.is_array()) wrongKind(v, "a list");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(read(e));
    return out;
}

template <typename T>
T decoded(const json& v) {
    T out;
    from_json(v, out);
    return out;
}

template <typename T>
void putOptional(json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

}  // namespace

void to_json(json& j, MetricID v) { j = std::string(toRaw(v)); }
void from_json(const json& j, MetricID& v) {
    auto id = metricIDFromRaw(readString(j));
    if (!id) throw std::invalid_argument("unknown metric identifier");
    v = *id;
}
void to_json(json& j, CPUCluster v) { j = std::string(toRaw(v)); }
void from_json(const json& j, CPUCluster& v) {
    auto c = cpuClusterFromRaw(readString(j));
    if (!c) throw std::invalid_argument("unknown CPU cluster");
    v = *c;
}
void to_json(json& j, MemoryPressure v) { j = std::string(toRaw(v)); }
void from_json(const json& j, MemoryPressure& v) {
    auto p = memoryPressureFromRaw(readString(j));
    if (!p) throw std::invalid_argument("unknown memory pressure");
    v = *p;
}

void to_json(json& j, const CPUSnapshot& v) {
    j = json::object();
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
void from_json(const json& j, CPUSnapshot& v) {
    CPUSnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.totalUsage = readDouble(member(j, "totalUsage"));
    out.user = readDouble(member(j, "user"));
    out.system = readDouble(member(j, "system"));
    out.idle = readDouble(member(j, "idle"));
    out.perCoreUsage = listOf<double>(member(j, "perCoreUsage"), readDouble);
    out.clusters = listOf<CPUCluster>(member(j, "clusters"), decoded<CPUCluster>);
    out.clusterMappingMethod = readString(member(j, "clusterMappingMethod"));
    out.loadAverage = listOf<double>(member(j, "loadAverage"), readDouble);
    v = std::move(out);
}

void to_json(json& j, const MemorySnapshot& v) {
    j = json::object();
    j["timestamp"] = writeDate(v.timestamp);
    j["total"] = v.total;
    j["used"] = v.used;
    j["app"] = v.app;
    j["wired"] = v.wired;
    j["compressed"] = v.compressed;
    j["cached"] = v.cached;
    j["free"] = v.free;
    putOptional(j, "swapUsed", v.swapUsed);
    putOptional(j, "swapTotal", v.swapTotal);
    putOptional(j, "pressure", v.pressure);
}
void from_json(const json& j, MemorySnapshot& v) {
    MemorySnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.total = readUInt64(member(j, "total"));
    out.used = readUInt64(member(j, "used"));
    out.app = readUInt64(member(j, "app"));
    out.wired = readUInt64(member(j, "wired"));
    out.compressed = readUInt64(member(j, "compressed"));
    out.cached = readUInt64(member(j, "cached"));
    out.free = readUInt64(member(j, "free"));
    out.swapUsed = optionalMember<std::uint64_t>(j, "swapUsed", readUInt64);
    out.swapTotal = optionalMember<std::uint64_t>(j, "swapTotal", readUInt64);
    out.pressure = optionalMember<MemoryPressure>(j, "pressure", decoded<MemoryPressure>);
    v = std::move(out);
}

void to_json(json& j, const InterfaceCounters& v) {
    j = json::object();
    j["name"] = v.name;
    j["bytesIn"] = v.bytesIn;
    j["bytesOut"] = v.bytesOut;
    j["isUp"] = v.isUp;
}
void from_json(const json& j, InterfaceCounters& v) {
    InterfaceCounters out;
    out.name = readString(member(j, "name"));
    out.bytesIn = readUInt64(member(j, "bytesIn"));
    out.bytesOut = readUInt64(member(j, "bytesOut"));
    out.isUp = readBool(member(j, "isUp"));
    v = std::move(out);
}

void to_json(json& j, const NetworkSnapshot& v) {
    j = json::object();
    j["timestamp"] = writeDate(v.timestamp);
    putOptional(j, "primaryInterface", v.primaryInterface);
    putOptional(j, "bytesInPerSecond", v.bytesInPerSecond);
    putOptional(j, "bytesOutPerSecond", v.bytesOutPerSecond);
    j["totalBytesIn"] = v.totalBytesIn;
    j["totalBytesOut"] = v.totalBytesOut;
    j["interfaces"] = v.interfaces;
    j["sessionBytesIn"] = v.sessionBytesIn;
    j["sessionBytesOut"] = v.sessionBytesOut;
}
void from_json(const json& j, NetworkSnapshot& v) {
    NetworkSnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.primaryInterface = optionalMember<std::string>(j, "primaryInterface", readString);
    out.bytesInPerSecond = optionalMember<double>(j, "bytesInPerSecond", readDouble);
    out.bytesOutPerSecond = optionalMember<double>(j, "bytesOutPerSecond", readDouble);
    out.totalBytesIn = readUInt64(member(j, "totalBytesIn"));
    out.totalBytesOut = readUInt64(member(j, "totalBytesOut"));
    out.interfaces = listOf<InterfaceCounters>(member(j, "interfaces"), decoded<InterfaceCounters>);
    out.sessionBytesIn = readUInt64(member(j, "sessionBytesIn"));
    out.sessionBytesOut = readUInt64(member(j, "sessionBytesOut"));
    v = std::move(out);
}

void to_json(json& j, const VolumeSnapshot& v) {
    j = json::object();
    j["name"] = v.name;
    j["mountPath"] = v.mountPath;
    j["total"] = v.total;
    j["availableForImportantUsage"] = v.availableForImportantUsage;
}
void from_json(const json& j, VolumeSnapshot& v) {
    VolumeSnapshot out;
    out.name = readString(member(j, "name"));
    out.mountPath = readString(member(j, "mountPath"));
    out.total = readInt64(member(j, "total"));
    out.availableForImportantUsage = readInt64(member(j, "availableForImportantUsage"));
    v = std::move(out);
}

void to_json(json& j, const DiskSnapshot& v) {
    j = json::object();
    j["timestamp"] = writeDate(v.timestamp);
    putOptional(j, "readBytesPerSecond", v.readBytesPerSecond);
    putOptional(j, "writeBytesPerSecond", v.writeBytesPerSecond);
    j["totalReadBytes"] = v.totalReadBytes;
    j["totalWriteBytes"] = v.totalWriteBytes;
    j["volumes"] = v.volumes;
}
void from_json(const json& j, DiskSnapshot& v) {
    DiskSnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.readBytesPerSecond = optionalMember<double>(j, "readBytesPerSecond", readDouble);
    out.writeBytesPerSecond = optionalMember<double>(j, "writeBytesPerSecond", readDouble);
    out.totalReadBytes = readUInt64(member(j, "totalReadBytes"));
    out.totalWriteBytes = readUInt64(member(j, "totalWriteBytes"));
    out.volumes = listOf<VolumeSnapshot>(member(j, "volumes"), decoded<VolumeSnapshot>);
    v = std::move(out);
}

void to_json(json& j, const BatterySnapshot& v) {
    j = json::object();
    j["timestamp"] = writeDate(v.timestamp);
    j["present"] = v.present;
    putOptional(j, "percent", v.percent);
    j["isCharging"] = v.isCharging;
    j["isPluggedIn"] = v.isPluggedIn;
    putOptional(j, "powerWatts", v.powerWatts);
    putOptional(j, "cycleCount", v.cycleCount);
    putOptional(j, "health", v.health);
    putOptional(j, "timeRemainingMinutes", v.timeRemainingMinutes);
    j["rawSourceFields"] = v.rawSourceFields;
}
void from_json(const json& j, BatterySnapshot& v) {
    BatterySnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.present = readBool(member(j, "present"));
    out.percent = optionalMember<double>(j, "percent", readDouble);
    out.isCharging = readBool(member(j, "isCharging"));
    out.isPluggedIn = readBool(member(j, "isPluggedIn"));
    out.powerWatts = optionalMember<double>(j, "powerWatts", readDouble);
    out.cycleCount = optionalMember<std::int64_t>(j, "cycleCount", readInt64);
    out.health = optionalMember<double>(j, "health", readDouble);
    out.timeRemainingMinutes = optionalMember<std::int64_t>(j, "timeRemainingMinutes", readInt64);
    const json& fields = member(j, "rawSourceFields");
    if (!fields.is_object()) wrongKind(fields, "an object");
    for (auto it = fields.begin(); it != fields.end(); ++it) out.rawSourceFields[it.key()] = readString(it.value());
    v = std::move(out);
}

void to_json(json& j, const GPUAccelerator& v) {
    j = json::object();
    j["registryID"] = v.registryID;
    j["name"] = v.name;
    putOptional(j, "deviceUtilization", v.deviceUtilization);
    putOptional(j, "rendererUtilization", v.rendererUtilization);
    putOptional(j, "tilerUtilization", v.tilerUtilization);
}
void from_json(const json& j, GPUAccelerator& v) {
    GPUAccelerator out;
    out.registryID = readUInt64(member(j, "registryID"));
    out.name = readString(member(j, "name"));
    out.deviceUtilization = optionalMember<double>(j, "deviceUtilization", readDouble);
    out.rendererUtilization = optionalMember<double>(j, "rendererUtilization", readDouble);
    out.tilerUtilization = optionalMember<double>(j, "tilerUtilization", readDouble);
    v = std::move(out);
}

void to_json(json& j, const GPUSnapshot& v) {
    j = json::object();
    j["timestamp"] = writeDate(v.timestamp);
    j["accelerators"] = v.accelerators;
}
void from_json(const json& j, GPUSnapshot& v) {
    GPUSnapshot out;
    out.timestamp = readDate(member(j, "timestamp"));
    out.accelerators = listOf<GPUAccelerator>(member(j, "accelerators"), decoded<GPUAccelerator>);
    v = std::move(out);
}

void to_json(json& j, const ProcessIdentity& v) {
    j = json::object();
    j["pid"] = v.pid;
    j["start"] = v.start;
}
void from_json(const json& j, ProcessIdentity& v) {
    ProcessIdentity out;
    std::int64_t pid = readInt64(member(j, "pid"));
    if (pid < std::numeric_limits<std::int32_t>::min() || pid > std::numeric_limits<std::int32_t>::max()) {
        wrongKind(member(j, "pid"), "a 32-bit process identifier");
    }
    out.pid = static_cast<std::int32_t>(pid);
    out.start = readUInt64(member(j, "start"));
    v = out;
}

void to_json(json& j, const ProcessRow& v) {
    j = json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    putOptional(j, "cpuPercent", v.cpuPercent);
    j["memory"] = v.memory;
}
void from_json(const json& j, ProcessRow& v) {
    ProcessRow out;
    out.id = decoded<ProcessIdentity>(member(j, "id"));
    out.name = readString(member(j, "name"));
    out.cpuPercent = optionalMember<double>(j, "cpuPercent", readDouble);
    out.memory = readUInt64(member(j, "memory"));
    v = std::move(out);
}

void to_json(json& j, const ProcessSnapshot& v) {
    j = json::object();
    j["cpu"] = v.cpu;
    j["memory"] = v.memory;
    j["skipped"] = v.skipped;
}
void from_json(const json& j, ProcessSnapshot& v) {
    ProcessSnapshot out;
    out.cpu = listOf<ProcessRow>(member(j, "cpu"), decoded<ProcessRow>);
    out.memory = listOf<ProcessRow>(member(j, "memory"), decoded<ProcessRow>);
    out.skipped = readInt64(member(j, "skipped"));
    v = std::move(out);
}

void to_json(json& j, const MetricsFrame& v) {
    j = json::object();
    j["timestamp"] = writeDate(v.timestamp);
    putOptional(j, "cpu", v.cpu);
    putOptional(j, "memory", v.memory);
    putOptional(j, "network", v.network);
    putOptional(j, "disk", v.disk);
    putOptional(j, "battery", v.battery);
    putOptional(j, "gpu", v.gpu);
    putOptional(j, "processes", v.processes);
}
void from_json(const json& j, MetricsFrame& v) {
    MetricsFrame out(readDate(member(j, "timestamp")));
    out.cpu = optionalMember<CPUSnapshot>(j, "cpu", decoded<CPUSnapshot>);
    out.memory = optionalMember<MemorySnapshot>(j, "memory", decoded<MemorySnapshot>);
    out.network = optionalMember<NetworkSnapshot>(j, "network", decoded<NetworkSnapshot>);
    out.disk = optionalMember<DiskSnapshot>(j, "disk", decoded<DiskSnapshot>);
    out.battery = optionalMember<BatterySnapshot>(j, "battery", decoded<BatterySnapshot>);
    out.gpu = optionalMember<GPUSnapshot>(j, "gpu", decoded<GPUSnapshot>);
    out.processes = optionalMember<ProcessSnapshot>(j, "processes", decoded<ProcessSnapshot>);
    v = std::move(out);
}

}  // namespace vexa
