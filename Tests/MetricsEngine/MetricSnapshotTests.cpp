/*
 * Fixes the names, equality and JSON form of the metric types, which other writers and readers of
 * the data depend on. One frame with all its snapshots filled is encoded, decoded and encoded
 * again, and smaller tests alter single keys to show what decoding accepts. Absent values are left
 * out when writing; when reading, unknown keys are ignored, while wrong types, unknown names and
 * numbers out of range are refused. The choice of the startup volume and the identity of
 * accelerators are tested on their own.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Vexa/MetricsEngine/MetricID.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"

using namespace vexa;
// Records encode to ordered_json; decoding takes either kind.
using json = nlohmann::ordered_json;

TEST(MetricID, RawValuesMatchExactly) {
    EXPECT_EQ(metricIDFromRaw("netproc"), MetricID::netproc);
    EXPECT_EQ(toRaw(MetricID::combined), "combined");
    // Matching is exact: no folding of case, no trimming of spaces.
    for (const char* raw : {"Cpu", "CPU", " cpu", "cpu ", ""}) {
        EXPECT_EQ(metricIDFromRaw(raw), std::nullopt) << '"' << raw << '"';
    }
    ASSERT_EQ(allMetricIDs.size(), 11u);
    EXPECT_EQ(allMetricIDs.front(), MetricID::cpu);
    EXPECT_EQ(allMetricIDs.back(), MetricID::combined);
    for (MetricID id : allMetricIDs) EXPECT_EQ(metricIDFromRaw(toRaw(id)), id);
}

TEST(MetricsFrame, EmptyFrameHasNoSnapshotsAndTheConstructionTime) {
    // The clock is read on both sides of the construction, so the frame's own time must fall in
    // between without being known exactly.
    auto before = std::chrono::system_clock::now();
    MetricsFrame frame;
    auto after = std::chrono::system_clock::now();
    EXPECT_GE(frame.timestamp, before);
    EXPECT_LE(frame.timestamp, after);
    EXPECT_FALSE(frame.cpu || frame.memory || frame.network || frame.disk || frame.battery || frame.gpu ||
                 frame.processes);
    json j = frame;
    // Only the timestamp is written: a missing snapshot leaves out its key instead of writing
    // null.
    EXPECT_EQ(j.size(), 1u);
    EXPECT_TRUE(j.contains("timestamp"));
}

TEST(DiskSnapshot, StartupVolumePreference) {
    auto volume = [](std::string name, std::string path) { return VolumeSnapshot{name, path, 100, 50}; };
    struct Case {
        const char* what;
        std::vector<VolumeSnapshot> volumes;
        std::optional<std::string> expected;
    };
    // A volume at "/" wins wherever it stands in the list, the first one if there are two.
    // "/System/Volumes/Data" is used only if no root exists, and paths are compared exactly.
    std::vector<Case> cases = {
        {"root wins over data even when second", {volume("Data", "/System/Volumes/Data"), volume("Root", "/")}, "Root"},
        {"first of two roots", {volume("A", "/"), volume("B", "/")}, "A"},
        {"data alone", {volume("Home", "/home"), volume("Data", "/System/Volumes/Data")}, "Data"},
        {"trailing slash and other case do not count",
         {volume("X", "/System/Volumes/Data/"), volume("Y", "/system/volumes/data")},
         std::nullopt},
        {"no volumes", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        DiskSnapshot disk;
        disk.volumes = c.volumes;
        auto startup = disk.startupVolume();
        if (c.expected) {
            // An assertion that stops the test, because the next line dereferences the result.
            ASSERT_TRUE(startup) << c.what;
            EXPECT_EQ(startup->name, *c.expected) << c.what;
        } else {
            EXPECT_FALSE(startup) << c.what;
        }
    }
}

TEST(GPUAccelerator, IdentityIsRegistryIDElseName) {
    // The number is larger than 32 bits can hold, so it also shows that the ID is not shortened.
    // An ID of 0 means there is none, and the name takes over.
    EXPECT_EQ((GPUAccelerator{4294968123ull, "Radeon", {}, {}, {}}).id(), "4294968123");
    EXPECT_EQ((GPUAccelerator{0, "GPU", {}, {}, {}}).id(), "GPU");
}

TEST(InterfaceCounters, EqualityCoversEveryField) {
    InterfaceCounters a{"eth0", 1, 2, true};
    InterfaceCounters b = a;
    EXPECT_EQ(a, b);
    // Name and counters stay equal, so only a comparison that includes this flag can tell the two
    // apart.
    b.isUp = false;
    EXPECT_NE(a, b);
}

namespace {
MetricsFrame fullFrame() {
    // A quarter of a second is exact in binary, so the time can pass through a floating-point
    // number and come back equal.
    MetricsFrame frame(dateFromSecondsSince1970(1'700'000'000.25));
    CPUSnapshot cpu;
    cpu.timestamp = frame.timestamp;
    cpu.totalUsage = 0.5;
    cpu.user = 0.3;
    cpu.system = 0.2;
    cpu.idle = 0.5;
    cpu.perCoreUsage = {0.4, 0.6};
    cpu.clusters = {CPUCluster::efficiency, CPUCluster::performance};
    cpu.clusterMappingMethod = "unknown";
    cpu.loadAverage = {1, 2, 3};
    frame.cpu = cpu;
    MemorySnapshot memory;
    memory.timestamp = frame.timestamp;
    memory.total = 16ull << 30;
    memory.used = 4ull << 30;
    memory.swapUsed = 1;
    memory.swapTotal = 2;
    memory.pressure = MemoryPressure::warning;
    frame.memory = memory;
    NetworkSnapshot network;
    network.timestamp = frame.timestamp;
    network.primaryInterface = "wlan0";
    network.bytesInPerSecond = 1234.5;
    // The largest 64-bit unsigned value; passing through a double or a signed integer would change
    // it.
    network.totalBytesIn = 18446744073709551615ull;
    network.interfaces = {{"wlan0", 1, 2, true}};
    frame.network = network;
    DiskSnapshot disk;
    disk.timestamp = frame.timestamp;
    // Volume sizes are signed, and a negative total has to survive the round trip unchanged.
    disk.volumes = {{"root", "/", -1, 9'000'000'000'000}};
    frame.disk = disk;
    BatterySnapshot battery;
    battery.timestamp = frame.timestamp;
    battery.present = true;
    battery.percent = 87;
    battery.cycleCount = 12;
    battery.rawSourceFields = {{"Voltage", "12000"}};
    frame.battery = battery;
    GPUSnapshot gpu;
    gpu.timestamp = frame.timestamp;
    gpu.accelerators = {{7, "card0", 0.25, {}, {}}};
    frame.gpu = gpu;
    ProcessSnapshot processes;
    processes.cpu = {{{42, 99}, "a/b", 150.0, 1024}};
    // No CPU share here, unlike the entry above, so both forms of the optional field get encoded.
    processes.memory = {{{43, 100}, "c", std::nullopt, 2048}};
    processes.skipped = 3;
    frame.processes = processes;
    return frame;
}
}  // namespace

TEST(MetricsFrame, RoundTripsThroughTheKeyedForm) {
    MetricsFrame frame = fullFrame();
    json j = frame;
    MetricsFrame back = j.get<MetricsFrame>();
    // Comparing the two JSON forms covers all encoded fields at once; one that decoding lost or
    // altered would differ in the second encoding.
    EXPECT_EQ(json(back), j);
    EXPECT_EQ(back.timestamp, frame.timestamp);
    ASSERT_TRUE(back.processes);
    EXPECT_FALSE(back.processes->memory[0].cpuPercent);
    EXPECT_FALSE(j["processes"]["memory"][0].contains("cpuPercent"));
    EXPECT_EQ(j["cpu"]["clusters"], json({"efficiency", "performance"}));
    EXPECT_EQ(j["memory"]["pressure"], "warning");
    EXPECT_EQ(back.network->totalBytesIn, 18446744073709551615ull);
    EXPECT_EQ(back.disk->volumes[0].total, -1);
}

TEST(MemorySnapshot, AbsentOptionalsAreLeftOut) {
    MemorySnapshot memory;
    json j = memory;
    // The timestamp and seven byte counts, which are written even when they are 0.
    EXPECT_EQ(j.size(), 8u);
    for (const char* key : {"swapUsed", "swapTotal", "pressure"}) EXPECT_FALSE(j.contains(key)) << key;
}

TEST(MetricsFrame, DecodingRules) {
    // This fails for want of a timestamp, not because of the null: with a timestamp, the next line
    // decodes the same null as an absent snapshot.
    EXPECT_ANY_THROW(json::parse(R"({"cpu": null})").get<MetricsFrame>());
    auto onlyTime = json::parse(R"({"timestamp": 10.5, "cpu": null})").get<MetricsFrame>();
    EXPECT_FALSE(onlyTime.cpu);
    EXPECT_DOUBLE_EQ(secondsSince1970(onlyTime.timestamp), 10.5);

    json memory = MemorySnapshot{};
    memory["pressure"] = "warning";
    EXPECT_EQ(memory.get<MemorySnapshot>().pressure, MemoryPressure::warning);
    memory["pressure"] = "Warning";
    EXPECT_ANY_THROW(memory.get<MemorySnapshot>());

    json cpu = fullFrame().cpu.value();
    // One unknown name in the list fails the whole snapshot; it is not skipped.
    cpu["clusters"] = {"performance", "middle"};
    EXPECT_ANY_THROW(cpu.get<CPUSnapshot>());

    json wrongKind = MemorySnapshot{};
    // Text is not converted into a number, even if it looks like one.
    wrongKind["total"] = "16";
    EXPECT_ANY_THROW(wrongKind.get<MemorySnapshot>());
    json negative = MemorySnapshot{};
    // The field is unsigned, so a -1 let through would turn into a huge amount of memory.
    negative["free"] = -1;
    EXPECT_ANY_THROW(negative.get<MemorySnapshot>());

    json unknownKey = MemorySnapshot{};
    // Ignoring unknown keys lets data with added fields still be read.
    unknownKey["somethingNew"] = 1;
    EXPECT_NO_THROW(unknownKey.get<MemorySnapshot>());

    EXPECT_EQ(json("disk").get<MetricID>(), MetricID::disk);
    EXPECT_ANY_THROW(json("Disk").get<MetricID>());
}

TEST(MetricsFrame, KeysComeOutInTheOrderOfTheFields) {
    const std::string text = json(fullFrame()).dump();
    // Compares where two keys first occur in the text. The quotes keep a key from matching inside
    // a longer one, such as "user" in a name that contains it.
    auto before = [&](const char* first, const char* second) {
        return text.find(std::string("\"") + first + "\"") < text.find(std::string("\"") + second + "\"");
    };
    // Alphabetical order would put each second key first.
    EXPECT_TRUE(before("timestamp", "cpu"));
    EXPECT_TRUE(before("totalUsage", "user"));
    // An ordered_json object is walked in the order of insertion, so this list shows the order in
    // which the encoder wrote the keys.
    const json memory = fullFrame().memory.value();
    std::vector<std::string> keys;
    for (auto it = memory.begin(); it != memory.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "total", "used", "app", "wired", "compressed", "cached",
                                              "free", "swapUsed", "swapTotal", "pressure"}));
}

TEST(MetricsFrame, IntegersWrittenAsWholeFloatsAndDatesOutOfRange) {
    // Other writers may write whole numbers with a fraction part; a real fraction still fails.
    struct Case {
        const char* text;
        bool decodes;
    };
    // 42.0 equals a whole number and is taken; 42.5 is not. A negative start is refused, and so
    // are 4294967296, which is 2 to the power of 32 and too large for the pid, and 1e300, which no
    // integer field can hold.
    const Case cases[] = {
        {R"({"pid": 42.0, "start": 7.0})", true},  {R"({"pid": 42.5, "start": 7})", false},
        {R"({"pid": 42, "start": -1.0})", false},  {R"({"pid": 4294967296.0, "start": 7})", false},
        {R"({"pid": 42, "start": 1e300})", false},
    };
    for (const Case& c : cases) {
        // Uses the unordered JSON type, whereas the tests above decode from the ordered one, so
        // both are covered.
        const nlohmann::json parsed = nlohmann::json::parse(c.text);
        if (c.decodes) {
            EXPECT_EQ(parsed.get<ProcessIdentity>(), (ProcessIdentity{42, 7})) << c.text;
        } else {
            EXPECT_THROW(parsed.get<ProcessIdentity>(), nlohmann::json::exception) << c.text;
        }
    }
    // A date the clock type cannot hold fails instead of overflowing the conversion.
    for (const char* text : {R"({"timestamp": 1e300})", R"({"timestamp": -1e300})", R"({"timestamp": 9.3e9})"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<MetricsFrame>(), nlohmann::json::exception) << text;
    }
    // A 64-bit count of nanoseconds reaches about 9.22e9 seconds from 1970, so 9.2e9 still fits
    // while 9.3e9 above does not.
    EXPECT_NO_THROW(nlohmann::json::parse(R"({"timestamp": 9.2e9})").get<MetricsFrame>());
}
