#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Tests/Support/ItemConfigs.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

using vexa::testing::testItem;

using namespace vexa;
using enum MetricPart;
using Reading = StatusItemRenderer::Reading;
using Sample = StatusItemRenderer::Sample;

namespace {

const Locale english;

MetricsFrame emptyFrame() { return MetricsFrame(Date{}); }

// CPU 42.37 %, 8.1 GB used, 1.234 MB/s down and 56 kB/s up, 5 MB/s read, 250 GB free.
MetricsFrame busyFrame() {
    MetricsFrame frame = emptyFrame();
    frame.cpu.emplace().totalUsage = 0.4237;
    auto& memory = frame.memory.emplace();
    memory.used = 8'100'000'000;
    memory.pressure = MemoryPressure::normal;
    auto& network = frame.network.emplace();
    network.bytesInPerSecond = 1'234'000;
    network.bytesOutPerSecond = 56'000;
    auto& disk = frame.disk.emplace();
    disk.readBytesPerSecond = 5'000'000;
    disk.writeBytesPerSecond = 0;
    disk.volumes = {{"Root", "/", 500'000'000'000, 250'000'000'000}};
    return frame;
}

Reading read(MetricPart part, const MetricsFrame& frame, bool compact = false) {
    return StatusItemRenderer::reading(part, frame, english, compact);
}

class TranslatedRenderer : public ::testing::Test {
protected:
    void TearDown() override { L10n::setTranslator(nullptr); }
};

}  // namespace

TEST(StatusItemRenderer, AFrameWithoutSnapshotsReadsAsUnavailable) {
    const auto frame = emptyFrame();
    for (MetricPart part : allMetricParts) {
        const Reading reading = read(part, frame);
        EXPECT_EQ(reading.sample.metric, toRaw(metricID(part)));
        EXPECT_EQ(reading.sample.part, wirePart(part));
        EXPECT_FALSE(reading.sample.value) << toRaw(part);
        if (part == networkBoth) {
            EXPECT_EQ(reading.text, "↓— ↑—");
            EXPECT_EQ(reading.spoken, "Download: Value unavailable, upload: Value unavailable");
            ASSERT_TRUE(reading.sample.numbers) << "present even when empty";
            EXPECT_TRUE(reading.sample.numbers->empty());
        } else {
            EXPECT_EQ(reading.text, "—") << toRaw(part);
            EXPECT_EQ(reading.spoken, "Value unavailable") << toRaw(part);
            EXPECT_FALSE(reading.sample.numbers) << toRaw(part);
        }
    }
}

TEST(StatusItemRenderer, Ratios) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double usage;
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {1.3, "100%", 1.0}, {0.4237, "42%", 0.4237},    {0.575, "58%", 0.575},    {0, "0%", 0.0},
        {-0.0, "0%", 0.0},  {-0.01, "—", std::nullopt}, {nan, "—", std::nullopt}, {inf, "—", std::nullopt},
    };
    for (const auto& c : cases) {
        MetricsFrame frame = emptyFrame();
        frame.cpu.emplace().totalUsage = c.usage;
        const Reading reading = read(cpuTotal, frame);
        EXPECT_EQ(reading.text, c.text) << c.usage;
        EXPECT_EQ(reading.spoken, c.value ? c.text : "Value unavailable") << c.usage;
        EXPECT_EQ(reading.sample.value, c.value) << c.usage;
        if (reading.sample.value) {
            EXPECT_FALSE(std::signbit(*reading.sample.value)) << "never published as -0";
        }
    }

    MetricsFrame frame = emptyFrame();
    auto& battery = frame.battery.emplace();
    battery.percent = 87;
    EXPECT_EQ(read(batteryPercent, frame).text, "—") << "no battery present";
    battery.present = true;
    EXPECT_EQ(read(batteryPercent, frame).text, "87%");
    EXPECT_DOUBLE_EQ(*read(batteryPercent, frame).sample.value, 0.87);
    battery.percent.reset();
    EXPECT_EQ(read(batteryPercent, frame).text, "—");

    // The busiest accelerator by device utilization; unusable values and other counters are ignored.
    auto& gpu = frame.gpu.emplace();
    gpu.accelerators = {{1, "a", 0.25, 0.9, 0.9},
                        {2, "b", nan, std::nullopt, std::nullopt},
                        {3, "c", -1, 1, 1},
                        {4, "d", 0.5, std::nullopt, std::nullopt}};
    EXPECT_EQ(read(gpuUsage, frame).text, "50%");
    gpu.accelerators = {{1, "a", std::nullopt, 0.9, 0.9}};
    EXPECT_EQ(read(gpuUsage, frame).text, "—");
}

TEST(StatusItemRenderer, BytesAndRates) {
    const auto frame = busyFrame();
    EXPECT_EQ(read(memoryUsed, frame), (Reading{"8.1G", "8.1 gigabytes", {"memory", "used", 8.1e9, std::nullopt}}));
    EXPECT_EQ(read(memoryUsed, frame, true).text, "8G");
    EXPECT_EQ(read(diskFree, frame), (Reading{"250G", "250 gigabytes", {"disk", "free", 2.5e11, std::nullopt}}));
    EXPECT_EQ(read(networkDown, frame),
              (Reading{"↓1.2M", "1.2 megabytes per second", {"network", "down", 1.234e6, std::nullopt}}));
    EXPECT_EQ(read(networkUp, frame).text, "↑56K");
    EXPECT_EQ(read(diskRead, frame).text, "↓5M");
    EXPECT_EQ(read(diskWrite, frame), (Reading{"↑0", "0 bytes per second", {"disk", "write", 0.0, std::nullopt}}));
    EXPECT_EQ(StatusItemRenderer::reading(memoryUsed, frame, Locale{",", "."}, false).text, "8,1G");

    MetricsFrame odd = emptyFrame();
    odd.network.emplace().bytesInPerSecond = -5;
    EXPECT_EQ(read(networkDown, odd),
              (Reading{"—", "Value unavailable", {"network", "down", std::nullopt, std::nullopt}}));
    odd.disk.emplace().volumes = {{"Home", "/home", 10, 5}};
    EXPECT_EQ(read(diskFree, odd).text, "—") << "no startup volume";
    odd.disk->volumes = {{"Root", "/", 10, -5}};
    EXPECT_EQ(read(diskFree, odd).text, "—");
    EXPECT_FALSE(read(diskFree, odd).sample.value);
}

TEST(StatusItemRenderer, BothNetworkDirections) {
    auto frame = busyFrame();
    const Reading both = read(networkBoth, frame);
    EXPECT_EQ(both.text, "↓1.2M ↑56K");
    EXPECT_EQ(both.spoken, "Download: 1.2 megabytes per second, upload: 56 kilobytes per second");
    EXPECT_EQ(both.sample, (Sample{"network", "both", std::nullopt,
                                   std::map<std::string, double>{{"down", 1.234e6}, {"up", 56e3}}}));
    EXPECT_EQ(read(networkBoth, frame, true).text, "↓1M ↑56K");

    frame.network->bytesInPerSecond.reset();
    const Reading upOnly = read(networkBoth, frame);
    EXPECT_EQ(upOnly.text, "↓— ↑56K");
    EXPECT_EQ(upOnly.spoken, "Download: Value unavailable, upload: 56 kilobytes per second");
    EXPECT_EQ(upOnly.sample.numbers, (std::map<std::string, double>{{"up", 56e3}}));
}

TEST(StatusItemRenderer, MemoryPressure) {
    MetricsFrame frame = emptyFrame();
    frame.memory.emplace();
    EXPECT_EQ(read(memoryPressure, frame).text, "—") << "no pressure reading";
    const std::tuple<MemoryPressure, const char*, const char*, double> cases[] = {
        {MemoryPressure::normal, "OK", "Normal", 0},
        {MemoryPressure::warning, "!", "Warning", 1},
        {MemoryPressure::critical, "!!", "Critical", 2},
    };
    for (const auto& [pressure, text, spoken, value] : cases) {
        frame.memory->pressure = pressure;
        EXPECT_EQ(read(memoryPressure, frame), (Reading{text, spoken, {"memory", "pressure", value, std::nullopt}}));
    }
}

TEST_F(TranslatedRenderer, WordsAreLocalizedAndTheWarningMarksAreNot) {
    L10n::setTranslator([](const std::string& key) -> std::string {
        if (key == "Value unavailable") return "n/d";
        if (key == "OK") return "bien";
        if (key == "Warning") return "Alerte";
        if (key == "%@ per second") return "%@ par seconde";
        if (key == "%@ kilobytes") return "%@ kilo-octets";
        return key;
    });
    MetricsFrame frame = emptyFrame();
    EXPECT_EQ(read(cpuTotal, frame).spoken, "n/d");
    auto& memory = frame.memory.emplace();
    memory.pressure = MemoryPressure::normal;
    EXPECT_EQ(read(memoryPressure, frame).text, "bien");
    memory.pressure = MemoryPressure::warning;
    EXPECT_EQ(read(memoryPressure, frame).text, "!");
    EXPECT_EQ(read(memoryPressure, frame).spoken, "Alerte");
    frame.network.emplace().bytesOutPerSecond = 2048;
    EXPECT_EQ(read(networkUp, frame).spoken, "2 kilo-octets par seconde");
}

TEST(StatusItemRenderer, FormattedFreshInstallItems) {
    const auto frame = busyFrame();
    const auto combined = StatusItemRenderer::formatted(
        testItem({cpuTotal, memoryUsed}, MenuBarDisplay::iconText, MenuBarLayout::stacked), frame, english);
    EXPECT_EQ(combined.model, (StatusRenderModel{66,
                                                 {{{"42%", "cpu", 35}}, {{"8.1G", "memorychip", 39}}},
                                                 true,
                                                 "CPU, Total usage: 42%; Memory, Used: 8.1 gigabytes"}));
    ASSERT_EQ(combined.samples.size(), 2u);
    EXPECT_EQ(combined.samples[0], (Sample{"cpu", "total", 0.4237, std::nullopt}));
    EXPECT_EQ(combined.samples[1], (Sample{"memory", "used", 8.1e9, std::nullopt}));

    const auto network = StatusItemRenderer::formatted(
        testItem({networkBoth}, MenuBarDisplay::text, MenuBarLayout::inline_), frame, english);
    EXPECT_EQ(network.model,
              (StatusRenderModel{72,
                                 {{{"↓1.2M ↑56K", std::nullopt, 72}}},
                                 false,
                                 "Network, Download and upload: Download: 1.2 megabytes per second, upload: 56 "
                                 "kilobytes per second"}));
}

TEST(StatusItemRenderer, CrowdedRowsDropFractionDigits) {
    const auto frame = busyFrame();
    const std::vector<MetricPart> parts = {networkBoth, memoryUsed, diskFree};
    auto texts = [](const StatusRenderModel& model) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : model.rows) {
            rows.emplace_back();
            for (const auto& segment : row) rows.back().push_back(segment.text);
        }
        return rows;
    };
    const auto inlined =
        StatusItemRenderer::formatted(testItem(parts, MenuBarDisplay::text, MenuBarLayout::inline_), frame, english);
    EXPECT_EQ(texts(inlined.model), (std::vector<std::vector<std::string>>{{"↓1M ↑56K", "8G", "250G"}}));

    // Stacked: the top row has two parts (only networkBoth is compact there), the bottom one.
    const auto stackedItem = testItem(parts, MenuBarDisplay::iconText, MenuBarLayout::stacked);
    const auto stacked = StatusItemRenderer::formatted(stackedItem, frame, english);
    EXPECT_EQ(texts(stacked.model), (std::vector<std::vector<std::string>>{{"↓1M ↑56K", "8.1G"}, {"250G"}}));
    // Symbols on the first part of each row only; the width counts 11 points for every part.
    EXPECT_EQ(stacked.model.rows[0][0].symbol, "wifi");
    EXPECT_EQ(stacked.model.rows[0][1].symbol, std::nullopt);
    EXPECT_EQ(stacked.model.rows[1][0].symbol, "internaldrive");
    EXPECT_DOUBLE_EQ(stacked.model.width, 56);
    EXPECT_FALSE(stacked.model.showsMeriduneMark);
    ASSERT_EQ(stacked.samples.size(), 3u);
    EXPECT_EQ(stacked.samples[0].part, "both");
    EXPECT_EQ(stacked.samples[1].part, "used");
    EXPECT_EQ(stacked.samples[2].part, "free");
    EXPECT_EQ(stacked.model.spokenValue,
              "Network, Download and upload: Download: 1 megabytes per second, upload: 56 kilobytes per second; "
              "Memory, Used: 8.1 gigabytes; Disk, Free space: 250 gigabytes");

    const auto none =
        StatusItemRenderer::formatted(testItem({}, MenuBarDisplay::iconText, MenuBarLayout::inline_), frame, english);
    EXPECT_EQ(none.model, (StatusRenderModel{35, {{}}, false, ""}));
    EXPECT_TRUE(none.samples.empty());
}
