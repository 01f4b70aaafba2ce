/*
 * Checks the text and settings a panel section is built from: each content test fills a
 * MetricsFrame by hand, passes it with a metric part and a locale to Content::make, and compares
 * the resulting strings, trend format, footer and process list. Frames start without snapshots, so
 * whatever a test leaves out must come back as a dash or an unset field. Several tests change one
 * frame between calls to show the effect of a single missing value. The last test leaves content
 * aside and checks which address SeyfoldDiagnosis hands to a fake workspace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/FakeWorkspace.h"
#include "Vexa/Panels/PanelSectionContent.h"
#include "Vexa/Panels/VexaLinks.h"

using namespace vexa;
using Content = PanelSectionContent;
using Detail = PanelSectionContent::Detail;

namespace {

// The expected strings rely on this locale's decimal point, as in "9.87 GB".
const Locale english;

// The fixed time keeps results independent of the real clock. A test must assign a snapshot before
// it writes through it, since none is set here.
MetricsFrame emptyFrame() { return MetricsFrame(dateFromSecondsSince1970(1'700'000'000.0)); }

std::vector<std::string> labels(const Content& content) {
    std::vector<std::string> out;
    for (const auto& d : content.details) out.push_back(d.label);
    return out;
}

std::vector<std::string> values(const Content& content) {
    std::vector<std::string> out;
    for (const auto& d : content.details) out.push_back(d.value);
    return out;
}

// The second half of the identity is ten times the pid, so process 5 is {5, 50} and a check on the
// id notices if either half is lost or swapped. The CPU share is already a percentage, unlike the
// fractions used for total usage.
ProcessRow process(int pid, std::string name, std::optional<double> cpu, std::uint64_t memory) {
    return ProcessRow{{pid, static_cast<std::uint64_t>(pid) * 10}, std::move(name), cpu, memory};
}

// Only the pressure varies between callers. Swap use is a known zero here, which must read "Zero
// KB"; an unset value would read as a dash instead.
MemorySnapshot memory(std::optional<MemoryPressure> pressure) {
    MemorySnapshot m;
    m.total = 16'000'000'000;
    m.used = 9'870'000'000;
    m.compressed = 1'200'000'000;
    m.swapUsed = 0;
    m.swapTotal = 2'000'000'000;
    m.pressure = pressure;
    return m;
}

}  // namespace

// Two scales meet in this section: total usage is a fraction, so 0.423 reads "42%", while a
// process share is a percentage of one processor, so 250 reads "250%".
TEST(PanelSectionContent, CPUReadingDetailsAndProcesses) {
    MetricsFrame frame = emptyFrame();
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.423;
    frame.cpu->system = 0.1;
    frame.cpu->user = 0.323;
    frame.processes = ProcessSnapshot{};
    // Six rows go in and five are expected, so "f" is dropped. The second row has no share but
    // keeps its place, and the memory sizes rise from 1 to 6, so sorting the rows by size in
    // descending order would put "f" first.
    frame.processes->cpu = {process(1, "compiler", 250, 1), process(2, "shell", std::nullopt, 2),
                            process(3, "c", 3, 3),          process(4, "d", 2, 4),
                            process(5, "e", 1, 5),          process(6, "f", 0.5, 6)};

    const auto content = Content::make(MetricPart::cpuTotal, frame, english);
    EXPECT_EQ(content.title, "CPU");
    EXPECT_EQ(content.symbol, "cpu");
    EXPECT_EQ(content.reading, "42%");
    EXPECT_EQ(content.details, (std::vector<Detail>{{"System", "10%"}, {"User", "32%"}}));
    EXPECT_EQ(content.trendFormat, PanelValue::percent);
    EXPECT_EQ(content.footer, Content::Footer::processes);
    // The assertions stop the test here, because the lines after them dereference the list and
    // index into it.
    ASSERT_TRUE(content.processes);
    ASSERT_EQ(content.processes->size(), 5u) << "the first five, in list order";
    EXPECT_EQ(content.processes->front().value, "250%") << "a share of one processor";
    EXPECT_EQ((*content.processes)[1].value, "—") << "no share yet";
    EXPECT_EQ(content.processes->back().name, "e");
    EXPECT_EQ(content.processes->back().id, (ProcessIdentity{5, 50}));
}

TEST(PanelSectionContent, ProcessListIsCollectingUntilItHasRows) {
    MetricsFrame frame = emptyFrame();
    // With no process snapshot the list itself is unset. That differs from the empty list expected
    // further down, where a snapshot exists but holds no CPU rows.
    EXPECT_EQ(Content::make(MetricPart::cpuTotal, frame, english).processes, std::nullopt);

    // The first process reading has no CPU shares yet, while memory already lists processes.
    frame.processes = ProcessSnapshot{};
    // Only the memory list is filled, so one snapshot must give the CPU section no rows and the
    // memory section two. The missing CPU share of "browser" does not matter there, because memory
    // rows show sizes.
    frame.processes->memory = {process(7, "browser", std::nullopt, 2'500'000'000),
                               process(8, "editor", 1, 812'000'000)};
    const auto cpu = Content::make(MetricPart::cpuTotal, frame, english);
    ASSERT_TRUE(cpu.processes);
    EXPECT_TRUE(cpu.processes->empty());
    const auto memoryContent = Content::make(MetricPart::memoryPressure, frame, english);
    ASSERT_TRUE(memoryContent.processes);
    EXPECT_EQ(memoryContent.processes->size(), 2u);
    EXPECT_EQ(memoryContent.processes->front().value, "2.5 GB");
    EXPECT_EQ(memoryContent.processes->back().value, "812 MB");
}

TEST(PanelSectionContent, MemoryWithAndWithoutASnapshot) {
    MetricsFrame frame = emptyFrame();
    auto missing = Content::make(MetricPart::memoryUsed, frame, english);
    EXPECT_EQ(missing.reading, "—");
    EXPECT_EQ(missing.readingSuffix, std::nullopt);
    EXPECT_EQ(missing.pressureBadge, std::nullopt);
    // The rows stay in place without a snapshot and only their values turn into dashes.
    EXPECT_EQ(missing.details, (std::vector<Detail>{{"Compressed", "—"}, {"Swap", "—"}}));

    frame.memory = memory(MemoryPressure::normal);
    auto used = Content::make(MetricPart::memoryUsed, frame, english);
    EXPECT_EQ(used.title, "Memory");
    EXPECT_EQ(used.symbol, "memorychip");
    EXPECT_EQ(used.reading, "9.87 GB");
    // The suffix brings its own leading space and slash, so it can follow the reading directly:
    // "9.87 GB" and " / 16 GB".
    EXPECT_EQ(used.readingSuffix, " / 16 GB");
    EXPECT_EQ(values(used), (std::vector<std::string>{"1.2 GB", "Zero KB"}));
    EXPECT_EQ(used.trendFormat, PanelValue::percent) << "the used-memory trend is the used ratio";

    // Unknown swap must read as a dash, in contrast to the known zero above, which reads "Zero
    // KB".
    frame.memory->swapUsed.reset();
    frame.memory->swapTotal.reset();
    EXPECT_EQ(Content::make(MetricPart::memoryUsed, frame, english).details.back().value, "—");
}

TEST(PanelSectionContent, PressureBadgeShowsOnlyUnderPressure) {
    struct Case {
        std::optional<MemoryPressure> pressure;
        std::optional<std::string> badge;
        std::string reading;
    };
    // The badge and the reading part ways in the first two cases: an unknown level reads as a dash
    // and a normal one as "Normal", yet neither has a badge.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "—"},
        {MemoryPressure::normal, std::nullopt, "Normal"},
        {MemoryPressure::warning, "Warning", "Warning"},
        {MemoryPressure::critical, "Critical", "Critical"},
    };
    for (const auto& c : cases) {
        MetricsFrame frame = emptyFrame();
        frame.memory = memory(c.pressure);
        // The used-memory section carries the badge too, although its own reading is a size and
        // not a level.
        for (MetricPart part : {MetricPart::memoryUsed, MetricPart::memoryPressure})
            EXPECT_EQ(Content::make(part, frame, english).pressureBadge, c.badge) << c.reading;
        const auto pressure = Content::make(MetricPart::memoryPressure, frame, english);
        EXPECT_EQ(pressure.reading, c.reading);
        EXPECT_EQ(pressure.trendFormat, PanelValue::pressure);
        EXPECT_EQ(pressure.readingSuffix, std::nullopt);
    }
}

// The main reading is one direction and the first row is the opposite one. The part for both
// directions is expected to look exactly like the download part. 1'250'000 bytes per second is
// 1.25 MB and shows as "1.2 MB/s", the half going to the even digit.
TEST(PanelSectionContent, NetworkDetailsShowTheOtherDirection) {
    MetricsFrame frame = emptyFrame();
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 1'250'000;
    frame.network->bytesOutPerSecond = 56'000;
    frame.network->primaryInterface = "wlp2s0";
    struct Case {
        MetricPart part;
        std::string reading;
        std::vector<Detail> details;
    };
    const std::vector<Case> cases = {
        {MetricPart::networkDown, "1.2 MB/s", {{"Upload", "56 KB/s"}, {"Interface", "wlp2s0"}}},
        {MetricPart::networkBoth, "1.2 MB/s", {{"Upload", "56 KB/s"}, {"Interface", "wlp2s0"}}},
        {MetricPart::networkUp, "56 KB/s", {{"Download", "1.2 MB/s"}, {"Interface", "wlp2s0"}}},
    };
    for (const auto& c : cases) {
        const auto content = Content::make(c.part, frame, english);
        EXPECT_EQ(content.reading, c.reading);
        EXPECT_EQ(content.details, c.details);
        EXPECT_EQ(content.symbol, "wifi");
        EXPECT_EQ(content.trendFormat, PanelValue::rate);
        EXPECT_EQ(content.footer, Content::Footer::diagnose);
        EXPECT_EQ(content.processes, std::nullopt);
    }
    // The interface row is kept with a dash when no interface is known.
    frame.network->primaryInterface.reset();
    EXPECT_EQ(Content::make(MetricPart::networkDown, frame, english).details.back(), (Detail{"Interface", "—"}));
}

TEST(PanelSectionContent, DiskPartsShareTheirRows) {
    MetricsFrame frame = emptyFrame();
    frame.disk = DiskSnapshot{};
    frame.disk->readBytesPerSecond = 3'400'000;
    frame.disk->writeBytesPerSecond = 0;
    // The volume mounted at "/" comes second on purpose: taking the first entry would give 10
    // bytes free of 1 TB rather than 212 GB of 494.38 GB.
    frame.disk->volumes = {{"Data", "/home", 1'000'000'000'000, 10}, {"System", "/", 494'384'795'648, 212'000'000'000}};
    // One list serves all three parts, since the part changes only the reading and the trend
    // format and not the rows.
    const std::vector<std::string> rows = {"3.4 MB/s", "Zero KB/s", "212 GB", "494.38 GB"};
    struct Case {
        MetricPart part;
        std::string reading;
        PanelValue format;
    };
    for (const auto& c : std::vector<Case>{{MetricPart::diskRead, "3.4 MB/s", PanelValue::rate},
                                           {MetricPart::diskWrite, "Zero KB/s", PanelValue::rate},
                                           {MetricPart::diskFree, "212 GB", PanelValue::bytes}}) {
        const auto content = Content::make(c.part, frame, english);
        EXPECT_EQ(content.reading, c.reading);
        EXPECT_EQ(labels(content), (std::vector<std::string>{"Read", "Write", "Free space", "Total"}));
        EXPECT_EQ(values(content), rows);
        EXPECT_EQ(content.trendFormat, c.format);
        EXPECT_EQ(content.footer, Content::Footer::none);
    }

    // Without a startup volume the capacities are unknown, whatever else is mounted.
    frame.disk->volumes = {{"Data", "/home", 1'000'000'000'000, 10}};
    const auto content = Content::make(MetricPart::diskFree, frame, english);
    EXPECT_EQ(content.reading, "—");
    EXPECT_EQ(values(content), (std::vector<std::string>{"3.4 MB/s", "Zero KB/s", "—", "—"}));
}

TEST(PanelSectionContent, BatteryAndGPU) {
    MetricsFrame frame = emptyFrame();
    // The charge is a whole percentage, 87, while health is a fraction, so 0.912 reads "91%". The
    // cycle count has four digits because a shorter number would look the same with or without
    // grouping.
    frame.battery = BatterySnapshot{};
    frame.battery->present = true;
    frame.battery->percent = 87;
    frame.battery->health = 0.912;
    frame.battery->cycleCount = 1234;
    const auto battery = Content::make(MetricPart::batteryPercent, frame, english);
    EXPECT_EQ(battery.reading, "87%");
    EXPECT_EQ(battery.details, (std::vector<Detail>{{"Health", "91%"}, {"Cycle count", "1234"}}))
        << "the cycle count is never grouped";
    frame.battery->cycleCount.reset();
    EXPECT_EQ(Content::make(MetricPart::batteryPercent, frame, english).details.back().value, "—");

    frame.gpu = GPUSnapshot{};
    // Neither accelerator has a device value, so the reading is a dash, yet the rows still fill:
    // renderer values 0.2 and 0.6 give "60%", and the one tiler value gives "10%".
    frame.gpu->accelerators = {{1, "A", std::nullopt, 0.2, std::nullopt}, {2, "B", std::nullopt, 0.6, 0.1}};
    auto gpu = Content::make(MetricPart::gpuUsage, frame, english);
    EXPECT_EQ(gpu.reading, "—") << "no accelerator reports its device";
    EXPECT_EQ(gpu.details, (std::vector<Detail>{{"Renderer", "60%"}, {"Tiler", "10%"}}));
    // Device values 0.35 and 0.7 must read "70%", so they are not added up, and the two
    // accelerators without a value do not hide them.
    frame.gpu->accelerators.push_back({3, "C", 0.35, std::nullopt, std::nullopt});
    frame.gpu->accelerators.push_back({4, "D", 0.7, std::nullopt, std::nullopt});
    EXPECT_EQ(Content::make(MetricPart::gpuUsage, frame, english).reading, "70%");
    for (MetricPart part : {MetricPart::batteryPercent, MetricPart::gpuUsage})
        EXPECT_EQ(Content::make(part, frame, english).footer, Content::Footer::none);
}

TEST(SeyfoldDiagnosis, HandsTheDiagnosisToTheInspectorElseOpensItsPage) {
    vexa::testing::FakeWorkspace workspace;
    SeyfoldDiagnosis::run(workspace);
    // The page is optional, so it is checked before the comparison dereferences it.
    ASSERT_TRUE(VexaLinks::seyfoldProductPage());
    EXPECT_EQ(workspace.opened,
              (std::vector<vexa::testing::FakeWorkspace::Opened>{{*VexaLinks::seyfoldProductPage(), ""}}));

    // The record is emptied so that the second comparison sees only what the second run opened.
    workspace.opened.clear();
    // An entry under the identifier is what makes the inspector count as installed; the run must
    // then open the diagnosis address with that application instead of the web page.
    workspace.installed[std::string(SeyfoldDiagnosis::applicationIdentifier)] = "/usr/share/applications/x.desktop";
    SeyfoldDiagnosis::run(workspace);
    EXPECT_EQ(workspace.opened, (std::vector<vexa::testing::FakeWorkspace::Opened>{
                                    {"rovoradovide://speed", std::string(SeyfoldDiagnosis::applicationIdentifier)}}));
}
