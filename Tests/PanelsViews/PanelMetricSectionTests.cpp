/*
 * Builds metric sections from one fixed frame and made-up history, then checks the texts, widths
 * and heights they end up with. sampleFrame and pointsFor supply the data, onPanel puts the
 * section for one metric on a panel of fixed width, and text and texts look widgets up by object
 * name, so renaming an object in the views breaks these tests even when nothing looks different.
 * Tests that measure the inside of the detail rows must show the panel and process events first,
 * because the widths settle only then. The trend view is also tested by itself, and the screenshot
 * test writes image sheets to disk, checking only that they were saved.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Tests/Support/FakeWorkspace.h"
#include "Tests/Support/QtWidgetImage.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/Panels/VexaLinks.h"
#include "Vexa/Panels/Views/PanelMetricSection.h"
#include "Vexa/Panels/Views/PanelText.h"
#include "Vexa/Panels/Views/PanelTrendView.h"

using namespace vexa;
using vexa::testing::FakeWorkspace;
using vexa::testing::renderWidget;

namespace {

// A fixed instant rather than the clock: the frame's date and the history points are all derived
// from it, so the points keep the same place in the trend on every run.
constexpr double now = 1'700'000'060.0;
// The width the section itself gets. onPanel adds a margin on both sides, so the whole panel is
// 268 + 2 * 16 = 300 wide.
constexpr int sectionWidth = 268;
constexpr int panelMargin = 16;
const Locale english;

// The figures are chosen for the strings the tests expect, such as 0.423 for "42%" and
// 9'870'000'000 for "9.87 GB". Changing one here means changing the expectations below. Tests that
// need another situation alter their own copy.
MetricsFrame sampleFrame() {
    MetricsFrame frame(dateFromSecondsSince1970(now));
    // Each reading is optional and starts out absent, so it has to be assigned before its fields
    // are written through the arrow. A test takes a reading away again with reset().
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.423;
    frame.cpu->system = 0.1;
    frame.cpu->user = 0.323;
    frame.memory = MemorySnapshot{};
    // Sizes are shown in decimal units: 16'000'000'000 bytes read as "16 GB", which would not hold
    // with units of 1024.
    frame.memory->total = 16'000'000'000;
    frame.memory->used = 9'870'000'000;
    frame.memory->compressed = 1'200'000'000;
    frame.memory->swapUsed = 312'000'000;
    frame.memory->swapTotal = 2'000'000'000;
    frame.memory->pressure = MemoryPressure::warning;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 1'250'000;
    frame.network->bytesOutPerSecond = 56'000;
    frame.network->primaryInterface = "wlp2s0";
    frame.disk = DiskSnapshot{};
    frame.disk->readBytesPerSecond = 3'400'000;
    frame.disk->writeBytesPerSecond = 815'000;
    // The last two numbers are the volume's total and its free bytes, in that order; the fourth is
    // what the "Free space" row shows.
    frame.disk->volumes = {{"System", "/", 494'384'795'648, 212'000'000'000}};
    frame.battery = BatterySnapshot{};
    frame.battery->present = true;
    frame.battery->percent = 87;
    frame.battery->health = 0.912;
    frame.battery->cycleCount = 1234;
    frame.gpu = GPUSnapshot{};
    frame.gpu->accelerators = {{1, "Radeon", 0.31, 0.27, 0.05}};
    frame.processes = ProcessSnapshot{};
    // The CPU share is already in percent and may exceed 100: 250 is shown as "250%". It is
    // optional because a process can be listed by memory before its share is known.
    auto row = [](int pid, std::string name, std::optional<double> cpu, std::uint64_t memory) {
        return ProcessRow{{pid, static_cast<std::uint64_t>(pid)}, std::move(name), cpu, memory};
    };
    // Six rows, sorted by CPU share, where the section shows five: "dbus-daemon" is there to be
    // left out. The shares also pin down the rounding, since 38.5 is expected as "38%" and 0.2 as
    // "0%".
    frame.processes->cpu = {row(4121, "cc1plus", 250, 1'900'000'000), row(981, "firefox-esr", 38.5, 2'400'000'000),
                            row(77, "Xorg", 7.2, 180'000'000),        row(1502, "meridune", 1.1, 52'000'000),
                            row(1, "systemd", 0.2, 14'000'000),       row(600, "dbus-daemon", 0.1, 5'000'000)};
    // Sorted by memory instead, with one name too long for its row and one process without a CPU
    // share, so both cases are laid out whenever a memory section is built.
    frame.processes->memory = {row(981, "firefox-esr", 38.5, 2'400'000'000), row(4121, "cc1plus", 250, 1'900'000'000),
                               row(2210, "a-process-with-a-very-long-name-that-must-be-cut", std::nullopt, 640'000'000),
                               row(77, "Xorg", 7.2, 180'000'000), row(1502, "meridune", 1.1, 52'000'000)};
    return frame;
}

// A minute of history with a gap in it, shaped like a busy then calming machine.
std::vector<HistoryPoint> samplePoints(double scale, double offset) {
    // Yields 23 points from now - 59 to now - 1: i takes 30 even values, and the seven from 22 to
    // 34 are skipped, leaving 16 seconds between neighbours at the gap. The wave stays within 0.05
    // and 0.95, so a scale of 0.6 with an offset of 0.05 gives values between 0.08 and 0.62.
    std::vector<HistoryPoint> points;
    for (int i = 0; i < 60; i += 2) {
        if (i > 20 && i < 36) continue;  // sampling paused for a while
        const double wave = 0.5 + 0.35 * std::sin(i / 7.0) + 0.1 * std::cos(i / 2.3);
        points.push_back({now - 59 + i, static_cast<float>(offset + scale * wave)});
    }
    return points;
}

// History in the unit of each metric: fractions for usage, bytes per second for rates, bytes for
// free space, and levels for pressure. The switch has no default, so a compiler can warn when a
// new part has no case here.
std::vector<HistoryPoint> pointsFor(MetricPart part) {
    switch (part) {
        case MetricPart::cpuTotal: return samplePoints(0.6, 0.05);
        case MetricPart::memoryUsed: return samplePoints(0.1, 0.55);
        // Pressure is a step between levels rather than a wave; level 1 is the one described as
        // "Warning".
        case MetricPart::memoryPressure: return {{now - 20, 0}, {now - 10, 1}, {now, 1}};
        case MetricPart::networkDown:
        case MetricPart::networkBoth: return samplePoints(2'000'000, 0);
        case MetricPart::networkUp: return samplePoints(90'000, 10'000);
        case MetricPart::diskRead:
        case MetricPart::diskWrite: return samplePoints(5'000'000, 0);
        case MetricPart::diskFree: {
            // Free space shrinking slowly while something writes.
            std::vector<HistoryPoint> points;
            // Runs from now - 58 to exactly now. The extra 0.6e9 makes a sudden drop between two
            // points: 213.3e9 at i = 30, then 212.62e9 at i = 32.
            for (int i = 0; i < 60; i += 2)
                points.push_back({now - 58 + i, static_cast<float>(214.5e9 - i * 0.04e9 - (i > 30 ? 0.6e9 : 0))});
            return points;
        }
        // No history on purpose, so one of the sections is built with an empty trend.
        case MetricPart::batteryPercent: return {};
        case MetricPart::gpuUsage: return samplePoints(0.5, 0.1);
    }
    return {};
}

// Gives null both when no descendant has the name and when the one found is not a PanelText, since
// dynamic_cast passes null through. findChild returns a single match; use texts where a name
// occurs several times, as in rows.
PanelText* text(QWidget& root, const char* name) { return dynamic_cast<PanelText*>(root.findChild<QWidget*>(name)); }

// Copies the strings out, so the result stays usable after the widgets are gone, even when root
// belongs to a temporary panel. Without a match the list is empty. The tests compare whole lists,
// so the order of the rows counts as well as their content.
std::vector<std::string> texts(QWidget& root, const char* name) {
    std::vector<std::string> out;
    for (auto* widget : root.findChildren<QWidget*>(name))
        if (auto* t = dynamic_cast<PanelText*>(widget)) out.push_back(t->text().toStdString());
    return out;
}

// The section on the panel's background, as the panel shows it.
std::unique_ptr<QWidget> onPanel(const PanelColors& colors, MetricPart part, const MetricsFrame& frame,
                                 Workspace& workspace) {
    // The returned pointer owns the whole tree, since the layout and the section are children of
    // the panel. Pointers found inside it dangle once it is destroyed or replaced.
    auto panel = std::make_unique<QWidget>();
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colors.background);
    panel->setPalette(palette);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(panelMargin, panelMargin, panelMargin, panelMargin);
    layout->addWidget(new PanelMetricSection(colors, part, frame, pointsFor(part), english, workspace, panel.get()));
    // The width has to be fixed before adjustSize, so that the height is worked out for the real
    // width. The tests that compare heights depend on this.
    panel->setFixedWidth(sectionWidth + 2 * panelMargin);
    panel->adjustSize();
    return panel;
}

}  // namespace

TEST(PanelMetricSection, ShowsTheCPUReadingDetailsTrendAndProcesses) {
    FakeWorkspace workspace;
    const auto colors = PanelColors::of(VexaTheme::cobalt);
    auto panel = onPanel(colors, MetricPart::cpuTotal, sampleFrame(), workspace);
    EXPECT_EQ(texts(*panel, "sectionTitle"), std::vector<std::string>{"CPU"});
    EXPECT_EQ(texts(*panel, "reading"), std::vector<std::string>{"42%"});
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma between the strings would split the macro's arguments.
    EXPECT_EQ(texts(*panel, "detailLabel"), (std::vector<std::string>{"System", "User"}));
    EXPECT_EQ(texts(*panel, "detailValue"), (std::vector<std::string>{"10%", "32%"}));
    EXPECT_EQ(texts(*panel, "processesTitle"), std::vector<std::string>{"Top 5 Processes"});
    EXPECT_EQ(texts(*panel, "processName"),
              (std::vector<std::string>{"cc1plus", "firefox-esr", "Xorg", "meridune", "systemd"}));
    EXPECT_EQ(texts(*panel, "processValue"), (std::vector<std::string>{"250%", "38%", "7%", "1%", "0%"}));
    EXPECT_EQ(panel->findChild<QWidget*>("pressureBadge"), nullptr);
    EXPECT_EQ(panel->findChild<QPushButton*>("diagnoseButton"), nullptr);
    auto* chart = panel->findChild<QWidget*>("trendChart");
    // An assertion rather than an expectation, because the next line dereferences the pointer and
    // the test must stop here if it is null.
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->height(), PanelTrendView::chartHeight);
    // The details column is 116 wide, the same limit that the detail rows are held to in the tests
    // below.
    EXPECT_EQ(panel->findChild<QWidget*>("details")->width(), 116);
}

TEST(PanelMetricSection, MemoryUnderPressureCarriesTheBadgeAndTheTotal) {
    FakeWorkspace workspace;
    const auto colors = PanelColors::of(VexaTheme::cobalt);
    MetricsFrame frame = sampleFrame();
    auto panel = onPanel(colors, MetricPart::memoryUsed, frame, workspace);
    auto* reading = text(*panel, "reading");
    ASSERT_NE(reading, nullptr);
    // Total and used memory share one line but are separate runs, so that " / 16 GB" can be
    // smaller and in the secondary colour. The count is asserted first because both runs are
    // indexed below.
    ASSERT_EQ(reading->runs().size(), 2u);
    EXPECT_EQ(reading->runs()[0].text, "9.87 GB");
    EXPECT_EQ(reading->runs()[1].text, " / 16 GB");
    EXPECT_EQ(reading->runs()[1].color, colors.secondaryText);
    EXPECT_LT(reading->runs()[1].font.pointSizeF(), reading->runs()[0].font.pointSizeF());
    auto* badge = panel->findChild<QWidget*>("pressureBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->accessibleName(), "Warning");

    // Assigning the new panel destroys the first one, so reading and badge must not be used from
    // here on; the checks below look their widgets up afresh.
    frame.memory.reset();
    frame.processes.reset();
    panel = onPanel(colors, MetricPart::memoryUsed, frame, workspace);
    EXPECT_EQ(texts(*panel, "reading"), std::vector<std::string>{"—"});
    EXPECT_EQ(panel->findChild<QWidget*>("pressureBadge"), nullptr);
    EXPECT_EQ(texts(*panel, "processesPlaceholder"), std::vector<std::string>{"Collecting…"});
}

TEST(PanelMetricSection, TheProcessListKeepsTheHeightOfFiveRowsFromTheFirstFrame) {
    FakeWorkspace workspace;
    const auto colors = PanelColors::of(VexaTheme::cobalt);
    MetricsFrame full = sampleFrame();
    for (MetricPart part : {MetricPart::cpuTotal, MetricPart::memoryUsed}) {
        // The panel is a temporary that dies with this statement; only its height is kept, as the
        // measure for the three shorter lists below.
        const int height = onPanel(colors, part, full, workspace)->height();
        // Makes sure the reference height really comes from five rows; otherwise the comparisons
        // could agree without showing anything.
        ASSERT_EQ(texts(*onPanel(colors, part, full, workspace), "processName").size(), 5u);

        MetricsFrame collecting = full;  // the first frame: no process list yet
        collecting.processes.reset();
        auto first = onPanel(colors, part, collecting, workspace);
        EXPECT_EQ(texts(*first, "processesPlaceholder"), std::vector<std::string>{"Collecting…"}) << toRaw(part);
        EXPECT_EQ(first->height(), height) << toRaw(part) << " while collecting";

        MetricsFrame empty = full;  // the sampler's first reading: no CPU shares yet
        // A list that is present but empty is a different state from an absent one, and has to
        // keep the height too. Both lists are cleared because the loop covers a part that shows
        // each of them.
        empty.processes->cpu.clear();
        empty.processes->memory.clear();
        EXPECT_EQ(onPanel(colors, part, empty, workspace)->height(), height) << toRaw(part) << " with an empty list";

        MetricsFrame few = full;
        few.processes->cpu.resize(2);
        few.processes->memory.resize(2);
        auto two = onPanel(colors, part, few, workspace);
        EXPECT_EQ(texts(*two, "processName").size(), 2u);
        EXPECT_EQ(two->height(), height) << toRaw(part) << " with two processes";
    }
}

TEST(PanelMetricSection, DetailRowsCutTheValueNeverTheLabel) {
    FakeWorkspace workspace;
    const auto colors = PanelColors::of(VexaTheme::cobalt);
    MetricsFrame frame = sampleFrame();
    frame.network->primaryInterface = "enx00e04c680a5f-docking-station";
    frame.disk->volumes = {{"System", "/", 9'876'543'210'000, 1'234'567'890'123}};
    frame.memory->compressed = 0;  // "Zero KB": wider than most sizes
    for (MetricPart part : {MetricPart::diskFree, MetricPart::networkDown, MetricPart::memoryUsed}) {
        auto panel = onPanel(colors, part, frame, workspace);
        panel->show();  // the rows' own layouts run once they are shown
        QCoreApplication::processEvents();
        // This finds descendants at every depth, including the labels and values inside the rows.
        // The colon in the prefix is what tells a row from them: "detailLabel" does not start with
        // "detail:".
        for (auto* row : panel->findChild<QWidget*>("details")->findChildren<QWidget*>()) {
            if (!row->objectName().startsWith("detail:")) continue;
            auto* label = text(*row, "detailLabel");
            auto* value = text(*row, "detailValue");
            ASSERT_TRUE(label && value);
            const std::string what = row->objectName().toStdString();
            // Shrunk at most to three quarters: the label is drawn whole.
            EXPECT_GE(label->width(), std::ceil(label->sizeHint().width() * 0.75)) << what;
            EXPECT_LE(label->width(), label->sizeHint().width()) << what;
            // QRect::right() is the last column inside the rectangle, so adding 1 gives the edge.
            // A value at x = 65 with a width of 51 ends exactly at 116.
            EXPECT_LE(value->geometry().right() + 1, 116) << what;
            // The free columns between the two: a label whose last column is 59 and a value
            // starting at 65 leave 65 - 59 - 1 = 5, the least allowed.
            EXPECT_GE(value->x() - label->geometry().right() - 1, 5) << what;
        }
    }
    // A label that fits keeps its full width, the value taking what is left.
    auto disk = onPanel(colors, MetricPart::diskFree, frame, workspace);
    disk->show();
    QCoreApplication::processEvents();
    auto* freeSpace = disk->findChild<QWidget*>("detail:Free space");
    ASSERT_NE(freeSpace, nullptr);
    EXPECT_EQ(text(*freeSpace, "detailLabel")->width(), text(*freeSpace, "detailLabel")->sizeHint().width());
}

// A section opened before the first disk reading is built around "–"; the values that come later
// are wider, and the labels make room for them as far as they may shrink.
TEST(PanelMetricSection, DetailLabelsMakeRoomForEveryNewValue) {
    FakeWorkspace workspace;
    const auto colors = PanelColors::of(VexaTheme::cobalt);
    MetricsFrame first = sampleFrame();
    first.disk->volumes.clear();  // no startup volume yet: "Free space" and "Total" read "–"
    MetricsFrame later = sampleFrame();
    later.disk->readBytesPerSecond = 123'450'000;
    later.disk->writeBytesPerSecond = 98'760'000;
    later.disk->volumes = {{"System", "/", 494'384'795'648, 78'750'000'000}};
    // Starts from later, so that only the volume's sizes change between the two frames and the
    // rates stay as they are.
    MetricsFrame wider = later;
    wider.disk->volumes = {{"System", "/", 9'876'543'210'000, 1'234'567'890'123}};

    auto panel = onPanel(colors, MetricPart::diskFree, first, workspace);
    panel->show();
    QCoreApplication::processEvents();
    auto* section = panel->findChild<PanelMetricSection*>();
    ASSERT_NE(section, nullptr);
    auto* freeSpace = panel->findChild<QWidget*>("detail:Free space");
    ASSERT_NE(freeSpace, nullptr);
    // These references are kept across all the showFrame calls below, so the test relies on the
    // section updating its text widgets in place rather than building new ones.
    PanelText& label = *text(*freeSpace, "detailLabel");
    PanelText& value = *text(*freeSpace, "detailValue");
    ASSERT_EQ(value.text().toStdString(), "\u2014");

    // Checks every row, not just the free space, since a new frame changes several values at once.
    // It reads the current geometry, so events must be processed after showFrame and before each
    // call.
    const auto rowsHold = [&](const std::string& when) {
        for (auto* row : panel->findChild<QWidget*>("details")->findChildren<QWidget*>()) {
            if (!row->objectName().startsWith("detail:")) continue;
            PanelText& l = *text(*row, "detailLabel");
            PanelText& v = *text(*row, "detailValue");
            const std::string what = row->objectName().toStdString() + " " + when;
            EXPECT_GE(l.width(), std::ceil(l.sizeHint().width() * 0.75)) << what;
            EXPECT_LE(v.geometry().right() + 1, 116) << what;
            EXPECT_GE(v.x() - l.geometry().right() - 1, 5) << what;
            // A value is cut only where its label is already at three quarters.
            if (v.width() < v.sizeHint().width()) {
                // The bound is rounded up to whole pixels: a label that wants 67 may shrink to 51,
                // as 67 * 0.75 is 50.25. Equality matters here, because a wider label would mean
                // that the value was cut while there was still room to give.
                EXPECT_EQ(l.width(), int(std::ceil(l.sizeHint().width() * 0.75))) << what;
            }
        }
    };

    ASSERT_TRUE(section->showFrame(later, pointsFor(MetricPart::diskFree)));
    // A changed text only posts a request for a new layout. Without this, the widths below would
    // still be those of the previous frame.
    QCoreApplication::processEvents();
    EXPECT_EQ(value.text().toStdString(), "78.75 GB");
    EXPECT_GE(value.width(), value.sizeHint().width()) << "the value is cut";
    EXPECT_LT(label.width(), label.sizeHint().width()) << "the label did not shrink for it";
    rowsHold("at 78.75 GB");

    // Wider still than the label can give way to: cut, the label at three quarters.
    ASSERT_TRUE(section->showFrame(wider, pointsFor(MetricPart::diskFree)));
    QCoreApplication::processEvents();
    rowsHold("at 1.23 TB");

    // Back to the first values: the label stands whole again.
    ASSERT_TRUE(section->showFrame(first, pointsFor(MetricPart::diskFree)));
    QCoreApplication::processEvents();
    EXPECT_EQ(label.width(), label.sizeHint().width());
    rowsHold("back at \u2014");
}

TEST(PanelMetricSection, NetworkSectionsOfferTheDiagnosis) {
    FakeWorkspace workspace;
    auto panel = onPanel(PanelColors::of(VexaTheme::graphite), MetricPart::networkUp, sampleFrame(), workspace);
    EXPECT_EQ(texts(*panel, "reading"), std::vector<std::string>{"56 KB/s"});
    // The upload is the reading itself, so the details give the other direction and the interface.
    EXPECT_EQ(texts(*panel, "detailLabel"), (std::vector<std::string>{"Download", "Interface"}));
    auto* button = panel->findChild<QPushButton*>("diagnoseButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Diagnose in Seyfold");
    // click() emits its signal before it returns, so the opened link can be checked without
    // processing events.
    button->click();
    ASSERT_EQ(workspace.opened.size(), 1u);
    // value_or stands in for a missing link with "?", so the comparison then fails on a visible
    // mismatch instead of reading an empty optional.
    EXPECT_EQ(workspace.opened[0].url, VexaLinks::seyfoldProductPage().value_or("?"));
    EXPECT_EQ(panel->findChild<QWidget*>("processes"), nullptr);
}

TEST(PanelMetricSection, PartsWithoutAFooterEndWithTheTrend) {
    FakeWorkspace workspace;
    for (MetricPart part :
         {MetricPart::diskRead, MetricPart::diskFree, MetricPart::batteryPercent, MetricPart::gpuUsage}) {
        auto panel = onPanel(PanelColors::of(VexaTheme::juniper), part, sampleFrame(), workspace);
        EXPECT_EQ(panel->findChild<QWidget*>("processes"), nullptr) << toRaw(part);
        EXPECT_EQ(panel->findChild<QWidget*>("diagnoseButton"), nullptr) << toRaw(part);
    }
}

TEST(PanelTrendView, CollectingWithoutPointsAndAChartWithThem) {
    const auto colors = PanelColors::of(VexaTheme::cobalt);
    PanelTrendView empty(colors, {}, dateFromSecondsSince1970(now), PanelValue::percent, english);
    empty.setFixedWidth(sectionWidth);
    empty.adjustSize();
    EXPECT_EQ(empty.findChild<QWidget*>("trendChart"), nullptr);
    auto* placeholder = text(empty, "trendPlaceholder");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "Collecting…");
    // The placeholder takes at least the chart's height, so the view does not become shorter than
    // its chart for want of points.
    EXPECT_GE(placeholder->height(), PanelTrendView::chartHeight);
    EXPECT_EQ(texts(empty, "trendStartCaption"), std::vector<std::string>{"60 s ago"});
    EXPECT_EQ(texts(empty, "trendEndCaption"), std::vector<std::string>{"Now"});

    // One point lies on the reference line, halfway up the plot, at the right end: a white dot.
    PanelTrendView one(colors, {{now, 1}}, dateFromSecondsSince1970(now), PanelValue::pressure, english);
    one.setFixedWidth(sectionWidth);
    one.adjustSize();
    auto* chart = one.findChild<QWidget*>("trendChart");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->accessibleDescription(), "Warning");
    const QImage image = renderWidget(*chart, 2);
    // With a section width of 268 this is 201. The image is rendered at twice the size, so logical
    // positions are doubled: the pixels read are in column 2 * 201 - 2 = 400, one logical pixel
    // inside the plot's right edge.
    const int plotRight = sectionWidth - 67;
    EXPECT_EQ(image.pixelColor(2 * plotRight - 2, 2 * 35), QColor(Qt::white));
    // The counterpart 15 logical pixels higher must not be white, which shows that the white found
    // above belongs to the dot and not to the whole column.
    EXPECT_NE(image.pixelColor(2 * plotRight - 2, 2 * 20), QColor(Qt::white));
}

TEST(PanelMetricSection, Screenshots) {
    FakeWorkspace workspace;
    const MetricsFrame frame = sampleFrame();
    const auto folder = vexa::testing::testOutputDir() / "panels";
    std::filesystem::create_directories(folder);
    for (VexaTheme theme : allVexaThemes) {
        const auto colors = PanelColors::of(theme);
        std::vector<std::unique_ptr<QWidget>> panels;
        // Built once per theme and rendered at both scales, so the two sheets show the same
        // widgets.
        for (MetricPart part : allMetricParts) panels.push_back(onPanel(colors, part, frame, workspace));
        for (double scale : {1.0, 2.0}) {
            // One sheet per theme and scale: the sections side by side, four to a row.
            constexpr int columns = 4;
            // The tallest section sets the height of every row; below shorter ones the sheet's
            // background shows.
            int rowHeight = 0;
            for (const auto& p : panels) rowHeight = std::max(rowHeight, p->height());
            const int cellWidth = sectionWidth + 2 * panelMargin;
            // Division rounded up, so that a last row that is not full still gets its space: 11
            // panels give (11 + 3) / 4 = 3 rows.
            const int rows = static_cast<int>((panels.size() + columns - 1) / columns);
            QImage sheet(QSize(columns * cellWidth, rows * rowHeight) * scale, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter starts, so that it works in logical coordinates and the same
            // cell positions serve both scales. At scale 2 the sheet is 2400 pixels wide, but the
            // columns are still 300 apart.
            sheet.setDevicePixelRatio(scale);
            sheet.fill(colors.background);
            QPainter painter(&sheet);
            // Fills the sheet row by row: panel 5 goes to column 5 % 4 = 1 and row 5 / 4 = 1. The
            // row must be divided as an integer before the cast, or panels would land between
            // rows.
            for (std::size_t i = 0; i < panels.size(); ++i) {
                const QImage section = renderWidget(*panels[i], scale);
                painter.drawImage(
                    QPointF(static_cast<double>(i % columns) * cellWidth, static_cast<double>(i / columns) * rowHeight),
                    section);
            }
            // Ends painting before the image is saved, while the sheet is no longer in use by a
            // painter.
            painter.end();
            const auto path =
                folder / (std::string(toRaw(theme)) + "@" + std::to_string(static_cast<int>(scale)) + "x.png");
            EXPECT_TRUE(sheet.save(QString::fromStdString(path.string())));
        }
    }
}
