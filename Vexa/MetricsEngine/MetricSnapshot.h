/*
 * Value types for one reading of CPU, memory, network, disk, battery, GPU and processes, with
 * their conversion to and from JSON. A MetricsFrame gathers them, one optional per domain, so an
 * empty optional means no snapshot for that domain. Inside the snapshots too, an absent optional
 * is different from zero, and equality keeps the two apart. The types own their strings and
 * vectors, so changing a copy leaves its source alone. The JSON functions are found by
 * argument-dependent lookup and therefore have to stay in the namespace of the types they convert.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/Platform/Clock.h"

namespace vexa {

// The unknown enumerator is a value of its own, distinct from the empty optional that
// cpuClusterFromRaw can return.
enum class CPUCluster { performance, efficiency, unknown };
std::string_view toRaw(CPUCluster cluster);
std::optional<CPUCluster> cpuClusterFromRaw(std::string_view raw);

/// Ordered from least to most severe.
enum class MemoryPressure { normal, warning, critical };
std::string_view toRaw(MemoryPressure pressure);
std::optional<MemoryPressure> memoryPressureFromRaw(std::string_view raw);

struct CPUSnapshot {
    Date timestamp;
    double totalUsage = 0;
    double user = 0;
    double system = 0;
    double idle = 0;
    std::vector<double> perCoreUsage;
    std::vector<CPUCluster> clusters;
    std::string clusterMappingMethod;
    std::vector<double> loadAverage;

    // Compares member by member, timestamp included, so equal loads read at different times are
    // unequal. Doubles are compared exactly, and a NaN makes a snapshot unequal even to itself.
    bool operator==(const CPUSnapshot&) const = default;
};

struct MemorySnapshot {
    Date timestamp;
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    std::uint64_t app = 0;
    std::uint64_t wired = 0;
    std::uint64_t compressed = 0;
    std::uint64_t cached = 0;
    std::uint64_t free = 0;
    // Absent and 0 are different readings: 0 states that no swap is in use, absent states nothing
    // about swap.
    std::optional<std::uint64_t> swapUsed;
    std::optional<std::uint64_t> swapTotal;
    std::optional<MemoryPressure> pressure;

    bool operator==(const MemorySnapshot&) const = default;
};

struct InterfaceCounters {
    std::string name;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    bool isUp = false;
    bool operator==(const InterfaceCounters&) const = default;
};

struct NetworkSnapshot {
    Date timestamp;
    std::optional<std::string> primaryInterface;
    // An absent rate means no rate is known, while 0 means no traffic; code that shows rates has
    // to keep the two apart.
    std::optional<double> bytesInPerSecond;
    std::optional<double> bytesOutPerSecond;
    std::uint64_t totalBytesIn = 0;
    std::uint64_t totalBytesOut = 0;
    std::vector<InterfaceCounters> interfaces;
    std::uint64_t sessionBytesIn = 0;
    std::uint64_t sessionBytesOut = 0;

    bool operator==(const NetworkSnapshot&) const = default;
};

struct VolumeSnapshot {
    std::string name;
    std::string mountPath;
    std::int64_t total = 0;
    // Signed like total, so subtracting one from the other gives a negative number, not a huge
    // one, if this exceeds total.
    std::int64_t availableForImportantUsage = 0;

    bool operator==(const VolumeSnapshot&) const = default;
};

struct DiskSnapshot {
    Date timestamp;
    std::optional<double> readBytesPerSecond;
    std::optional<double> writeBytesPerSecond;
    std::uint64_t totalReadBytes = 0;
    std::uint64_t totalWriteBytes = 0;
    // findStartupVolume returns a pointer into this vector. Adding or removing volumes, or
    // destroying the snapshot, can leave that pointer dangling.
    std::vector<VolumeSnapshot> volumes;

    /// The volume mounted at "/", else the one at "/System/Volumes/Data", else none.
    std::optional<VolumeSnapshot> startupVolume() const;
    /// The same volume in place, for readers on every frame that must not copy its strings.
    const VolumeSnapshot* findStartupVolume() const;

    bool operator==(const DiskSnapshot&) const = default;
};

struct BatterySnapshot {
    Date timestamp;
    bool present = false;
    // BatterySampler keeps this within 0 to 100 and leaves it absent when either capacity is
    // missing or the maximum is not above 0.
    std::optional<double> percent;
    bool isCharging = false;
    bool isPluggedIn = false;
    // Carries the sign of the measured current, so it can be negative.
    std::optional<double> powerWatts;
    std::optional<std::int64_t> cycleCount;
    // A ratio and not a percentage, unlike percent: 0.9 stands for 90 % of the design capacity.
    // BatterySampler does not clamp it, so it may exceed 1.
    std::optional<double> health;
    // Counts towards full while isCharging is true and towards empty otherwise, so read it
    // together with that flag.
    std::optional<std::int64_t> timeRemainingMinutes;
    // Text of the values behind the other fields. Keys taken from the power source description
    // start with "IOPS.", those from the registry have no prefix.
    std::map<std::string, std::string> rawSourceFields;

    bool operator==(const BatterySnapshot&) const = default;
};

struct GPUAccelerator {
    // With 0 here, id() falls back to the name, so two such accelerators of the same name share
    // one id.
    std::uint64_t registryID = 0;
    std::string name;
    std::optional<double> deviceUtilization;
    std::optional<double> rendererUtilization;
    std::optional<double> tilerUtilization;

    /// The registry identifier's decimal text, or the name when the identifier is 0.
    std::string id() const;

    bool operator==(const GPUAccelerator&) const = default;
};

struct GPUSnapshot {
    Date timestamp;
    std::vector<GPUAccelerator> accelerators;

    bool operator==(const GPUSnapshot&) const = default;
};

/// A process as recognised from one reading to the next: a reused pid is a new process.
struct ProcessIdentity {
    std::int32_t pid = 0;
    std::uint64_t start = 0;
    bool operator==(const ProcessIdentity&) const = default;
    // Orders by pid first and by start only for equal pids: pid 7 with start 900 comes before pid
    // 8 with start 100.
    auto operator<=>(const ProcessIdentity&) const = default;
};

// Lets ProcessIdentity be a key in unordered containers. It uses the same two fields as equality,
// so equal identities hash alike, as those containers require.
struct ProcessIdentityHash {
    std::size_t operator()(const ProcessIdentity& id) const noexcept {
        // The multiplication binds before the XOR and wraps on overflow, which is well defined for
        // unsigned values. With start 2 and pid 5 the input is 2000006 ^ 5 = 2000003. Casting the
        // pid to 32 unsigned bits first keeps a negative one from spreading its sign over the
        // upper half.
        return std::hash<std::uint64_t>{}(id.start * 1'000'003u ^ static_cast<std::uint32_t>(id.pid));
    }
};

struct ProcessRow {
    ProcessIdentity id;
    std::string name;
    std::optional<double> cpuPercent;
    std::uint64_t memory = 0;

    bool operator==(const ProcessRow&) const = default;
};

// Both lists hold whole rows, so a process that is in both is stored twice. There is no timestamp
// here, unlike in the other domain snapshots; the time comes from the enclosing frame.
struct ProcessSnapshot {
    std::vector<ProcessRow> cpu;
    std::vector<ProcessRow> memory;
    std::int64_t skipped = 0;

    bool operator==(const ProcessSnapshot&) const = default;
};

/// One sample of the machine. Constructed without arguments it is the empty frame: the
/// current time and no snapshots.
struct MetricsFrame {
    MetricsFrame();
    // Explicit, so that a Date is not silently converted to a frame. In the initialiser the outer
    // name is the member and the inner one the parameter.
    explicit MetricsFrame(Date timestamp) : timestamp(timestamp) {}

    Date timestamp;
    std::optional<CPUSnapshot> cpu;
    std::optional<MemorySnapshot> memory;
    std::optional<NetworkSnapshot> network;
    std::optional<DiskSnapshot> disk;
    std::optional<BatterySnapshot> battery;
    std::optional<GPUSnapshot> gpu;
    std::optional<ProcessSnapshot> processes;

    bool operator==(const MetricsFrame&) const = default;
};

// Keyed form. Records encode to ordered_json so that their keys keep the order of the fields;
// encoding leaves absent optionals out; decoding throws nlohmann::json::exception (or
// std::invalid_argument for an unknown enumeration string) and never yields a partial value.
void to_json(nlohmann::ordered_json& j, const CPUSnapshot& v);
// json and ordered_json are separate types, so decoding needs an overload for each. Records have
// no to_json for plain json, whose default object type sorts its keys.
void from_json(const nlohmann::json& j, CPUSnapshot& v);
void from_json(const nlohmann::ordered_json& j, CPUSnapshot& v);
void to_json(nlohmann::ordered_json& j, const MemorySnapshot& v);
void from_json(const nlohmann::json& j, MemorySnapshot& v);
void from_json(const nlohmann::ordered_json& j, MemorySnapshot& v);
void to_json(nlohmann::ordered_json& j, const InterfaceCounters& v);
void from_json(const nlohmann::json& j, InterfaceCounters& v);
void from_json(const nlohmann::ordered_json& j, InterfaceCounters& v);
void to_json(nlohmann::ordered_json& j, const NetworkSnapshot& v);
void from_json(const nlohmann::json& j, NetworkSnapshot& v);
void from_json(const nlohmann::ordered_json& j, NetworkSnapshot& v);
void to_json(nlohmann::ordered_json& j, const VolumeSnapshot& v);
void from_json(const nlohmann::json& j, VolumeSnapshot& v);
void from_json(const nlohmann::ordered_json& j, VolumeSnapshot& v);
void to_json(nlohmann::ordered_json& j, const DiskSnapshot& v);
void from_json(const nlohmann::json& j, DiskSnapshot& v);
void from_json(const nlohmann::ordered_json& j, DiskSnapshot& v);
void to_json(nlohmann::ordered_json& j, const BatterySnapshot& v);
void from_json(const nlohmann::json& j, BatterySnapshot& v);
void from_json(const nlohmann::ordered_json& j, BatterySnapshot& v);
void to_json(nlohmann::ordered_json& j, const GPUAccelerator& v);
void from_json(const nlohmann::json& j, GPUAccelerator& v);
void from_json(const nlohmann::ordered_json& j, GPUAccelerator& v);
void to_json(nlohmann::ordered_json& j, const GPUSnapshot& v);
void from_json(const nlohmann::json& j, GPUSnapshot& v);
void from_json(const nlohmann::ordered_json& j, GPUSnapshot& v);
void to_json(nlohmann::ordered_json& j, const ProcessIdentity& v);
void from_json(const nlohmann::json& j, ProcessIdentity& v);
void from_json(const nlohmann::ordered_json& j, ProcessIdentity& v);
void to_json(nlohmann::ordered_json& j, const ProcessRow& v);
void from_json(const nlohmann::json& j, ProcessRow& v);
void from_json(const nlohmann::ordered_json& j, ProcessRow& v);
void to_json(nlohmann::ordered_json& j, const ProcessSnapshot& v);
void from_json(const nlohmann::json& j, ProcessSnapshot& v);
void from_json(const nlohmann::ordered_json& j, ProcessSnapshot& v);
void to_json(nlohmann::ordered_json& j, const MetricsFrame& v);
void from_json(const nlohmann::json& j, MetricsFrame& v);
void from_json(const nlohmann::ordered_json& j, MetricsFrame& v);
void to_json(nlohmann::json& j, MetricID v);
void to_json(nlohmann::ordered_json& j, MetricID v);
void from_json(const nlohmann::json& j, MetricID& v);
void from_json(const nlohmann::ordered_json& j, MetricID& v);
// The library's own conversion would write an enumeration as its number. These non-template
// overloads are preferred to it, so removing one could change the format without a compile error.
void to_json(nlohmann::json& j, CPUCluster v);
void to_json(nlohmann::ordered_json& j, CPUCluster v);
void from_json(const nlohmann::json& j, CPUCluster& v);
void from_json(const nlohmann::ordered_json& j, CPUCluster& v);
void to_json(nlohmann::json& j, MemoryPressure v);
void to_json(nlohmann::ordered_json& j, MemoryPressure v);
void from_json(const nlohmann::json& j, MemoryPressure& v);
void from_json(const nlohmann::ordered_json& j, MemoryPressure& v);

}  // namespace vexa
