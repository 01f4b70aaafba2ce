/*
 * Drives the panel's Qt view with a real PanelModel and made-up metric frames, and checks the
 * widgets that result. OpenModel records a minute of history, opens the model on some parts and
 * shows the newest frame; a test then builds a view on that model, changes the model and looks
 * widgets up by object name. Since replaced widgets go away only with deferred deletion, tests
 * flush those events before counting. Other tests cover painting, scrolling, the footer, the
 * settings shortcut in a real popup, and images of each theme.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakePanelHost.h"
#include "Tests/Support/FakeScreens.h"
#include "Tests/Support/FakeWorkspace.h"
#include "Tests/Support/QtWidgetImage.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/Panels/PanelController.h"
#include "Vexa/Panels/Views/PanelContentView.h"
#include "Vexa/Panels/Views/PanelMetricSection.h"
#include "Vexa/Panels/Views/PanelText.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Platform/Qt/QtPanelHost.h"

using namespace vexa;
using vexa::testing::FakeClock;
using vexa::testing::FakeWorkspace;
using vexa::testing::renderWidget;

namespace {

constexpr double now = 1'700'000'060.0;
const Locale english;

// The wave, from 0 to 1, moves the readings in a known way: 0.1 gives a CPU usage of 0.18 + 0.03,
// which reads "21%". System and user take 35 and 65 percent of the total, so they always add up to
// it.
MetricsFrame frameAt(double seconds, double wave) {
    MetricsFrame frame(dateFromSecondsSince1970(seconds));
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.18 + 0.3 * wave;
    frame.cpu->system = frame.cpu->totalUsage * 0.35;
    frame.cpu->user = frame.cpu->totalUsage * 0.65;
    frame.memory = MemorySnapshot{};
    frame.memory->total = 16'000'000'000;
    frame.memory->used = static_cast<std::uint64_t>(9.2e9 + 0.6e9 * wave);
    frame.memory->compressed = 800'000'000;
    frame.memory->swapUsed = 0;
    frame.memory->swapTotal = 2'000'000'000;
    frame.memory->pressure = MemoryPressure::normal;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 480'000 * wave;
    frame.network->bytesOutPerSecond = 32'000;
    frame.network->primaryInterface = "wlp2s0";
    frame.processes = ProcessSnapshot{};
    auto row = [](int pid, std::string name, std::optional<double> cpu, std::uint64_t memory) {
        return ProcessRow{{pid, static_cast<std::uint64_t>(pid)}, std::move(name), cpu, memory};
    };
    // The rows are written in descending order of CPU share here and of memory size below, with
    // five in each list, so a full frame gives each of the two sections five process rows.
    frame.processes->cpu = {row(4121, "cc1plus", 97.4, 1'100'000'000), row(981, "firefox-esr", 23.5, 2'400'000'000),
                            row(77, "Xorg", 4.2, 180'000'000), row(1502, "meridune", 0.8, 52'000'000),
                            row(1, "systemd", 0.1, 14'000'000)};
    frame.processes->memory = {row(981, "firefox-esr", 23.5, 2'400'000'000), row(4121, "cc1plus", 97.4, 1'100'000'000),
                               row(3310, "code", 2.1, 760'000'000), row(77, "Xorg", 4.2, 180'000'000),
                               row(1502, "meridune", 0.8, 52'000'000)};
    return frame;
}

/// A model with a minute of history, open on `parts` and showing the latest frame.
struct OpenModel {
    // The order of these members matters: the model is constructed from the history and the clock,
    // and members are initialised in the order they are declared.
    FakeClock clock{dateFromSecondsSince1970(now)};
    std::shared_ptr<MetricHistory> history = std::make_shared<MetricHistory>();
    PanelModel model{history, clock};

    explicit OpenModel(std::vector<MetricPart> parts, std::optional<std::string> reason = std::nullopt) {
        // Thirty frames two seconds apart run from 58 seconds before now up to now. The sine keeps
        // the wave between 0.1 and 0.9, so the trends have a shape to draw.
        for (int i = 0; i < 60; i += 2) history->record(frameAt(now - 58 + i, 0.5 + 0.4 * std::sin(i / 6.0)));
        model.open(std::move(parts));
        model.setRevealReason(std::move(reason));
        // This is the same time and wave as the last recorded frame, i = 58, so the shown reading
        // agrees with the newest point of the history.
        model.update(frameAt(now, 0.5 + 0.4 * std::sin(58 / 6.0)));
    }
};

// Collects the words of all descendants with this object name, in the order findChildren returns
// them; the tests rely on that order when they index the result. Widgets that have the name but
// are not PanelText are skipped.
std::vector<std::string> texts(QWidget& root, const char* name) {
    std::vector<std::string> out;
    for (auto* widget : root.findChildren<QWidget*>(name))
        if (auto* t = dynamic_cast<PanelText*>(widget)) out.push_back(t->text().toStdString());
    return out;
}

int count(QWidget& root, const char* name) { return static_cast<int>(root.findChildren<QWidget*>(name).size()); }

// A widget released with deleteLater remains a child, and would still be counted, until its
// deferred deletion is delivered. Asking for that event type delivers it at once, without a
// running event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

TEST(PanelContentView, SectionsDividersAndTheRevealBanner) {
    struct Case {
        const char* name;
        std::vector<MetricPart> parts;
        std::optional<std::string> reason;
        int sections;
        int dividers;  // between and after sections, not the footer's
    };
    // Dividers stand between sections, so three sections have two. A banner adds one more below
    // itself: two sections with a reason have 1 + 1 = 2, and a reason alone has 1.
    const Case cases[] = {
        {"one part", {MetricPart::cpuTotal}, std::nullopt, 1, 0},
        {"three parts", {MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::networkDown}, std::nullopt, 3, 2},
        {"with a reason", {MetricPart::cpuTotal, MetricPart::memoryUsed}, "Matched the CPU Usage rule.", 2, 2},
        {"only a reason", {}, "Memory pressure reached Warning.", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorkspace workspace;
        OpenModel open(c.parts, c.reason);
        // A maximum height of 2000 is meant to leave these sections room, so that scrolling plays
        // no part in the counts.
        PanelContentView view(open.model, 2000, PanelColors::of(VexaTheme::cobalt), {}, english, workspace);
        EXPECT_EQ(view.width(), 300);
        EXPECT_EQ(count(view, "section"), c.sections);
        EXPECT_EQ(count(view, "sectionDivider"), c.dividers);
        EXPECT_EQ(count(view, "footerDivider"), 1);
        EXPECT_EQ(count(view, "revealBanner"), c.reason ? 1 : 0);
        if (c.reason) {
            EXPECT_EQ(texts(view, "revealTitle"), std::vector<std::string>{"Shown by Smart Reveal"});
            EXPECT_EQ(texts(view, "revealReason"), std::vector<std::string>{*c.reason});
        }
    }
}

TEST(PanelContentView, FollowsTheModelAsItPublishes) {
    FakeWorkspace workspace;
    OpenModel open({MetricPart::cpuTotal}, "Matched the CPU Usage rule.");
    PanelContentView view(open.model, 2000, PanelColors::of(VexaTheme::graphite), {}, english, workspace);
    ASSERT_EQ(count(view, "revealBanner"), 1);
    const int withBanner = view.sizeHint().height();

    // The test never calls the view itself; the change must reach it through the model. The
    // banner's divider has to go with it, which leaves a single section with none.
    open.model.setRevealReason(std::nullopt);
    flushDeletes();
    EXPECT_EQ(count(view, "revealBanner"), 0);
    EXPECT_EQ(count(view, "sectionDivider"), 0);
    EXPECT_LT(view.sizeHint().height(), withBanner);

    // Opening again replaces the parts, so the CPU section must be gone and the new titles must
    // appear in the order given.
    open.model.open({MetricPart::memoryUsed, MetricPart::networkBoth});
    flushDeletes();
    EXPECT_EQ(count(view, "section"), 2);
    EXPECT_EQ(texts(view, "sectionTitle"), (std::vector<std::string>{"Memory", "Network"}));
}

// A frame that leaves every row in place is shown in the widgets already built; one that changes
// the rows (a shorter process list) builds the section again.
TEST(PanelContentView, ANewFrameIsShownInPlaceUnlessItsRowsChange) {
    FakeWorkspace workspace;
    OpenModel open({MetricPart::cpuTotal, MetricPart::memoryUsed});
    PanelContentView view(open.model, 2000, PanelColors::of(VexaTheme::cobalt), {}, english, workspace);
    // These pointers are kept to compare identity later: the same addresses after an update mean
    // the sections were not rebuilt.
    const auto sections = view.findChildren<PanelMetricSection*>("section");
    ASSERT_EQ(sections.size(), 2);
    const auto before = texts(view, "reading");

    MetricsFrame next = frameAt(now + 3, 0.1);
    // The first row gets another name and share while the number of rows stays the same, so this
    // must count as a change of text and not of rows.
    next.processes->cpu[0].name = "ld";
    next.processes->cpu[0].cpuPercent = 61;
    // The frame goes into the history before the model publishes it, as in OpenModel, so the
    // history already holds it when the view refreshes.
    open.history->record(next);
    open.model.update(next);
    flushDeletes();
    EXPECT_EQ(view.findChildren<PanelMetricSection*>("section"), sections);
    EXPECT_NE(texts(view, "reading"), before);
    EXPECT_EQ(texts(view, "reading")[0], "21%");
    EXPECT_EQ(texts(view, "processName")[0], "ld");
    EXPECT_EQ(texts(view, "processValue")[0], "61%");
    // The accessible name joins both texts of the row, so it has to follow an in-place change as
    // well.
    EXPECT_EQ(view.findChildren<QWidget*>("processRow")[0]->accessibleName().toStdString(), "ld: 61%");

    MetricsFrame shorter = frameAt(now + 6, 0.05);
    shorter.processes->cpu.resize(2);
    open.model.update(shorter);
    flushDeletes();
    EXPECT_EQ(count(view, "section"), 2);
    // The CPU section is down to two rows, while the memory section keeps its five.
    EXPECT_EQ(count(view, "processRow"), 2 + 5);
    EXPECT_EQ(texts(view, "processName")[1], "firefox-esr");
}

// A new frame repaints the charts and texts it changes, each filling the panel's ground under
// itself, and none of the rows, sections or views they lie on; the window's pixels after that are
// those of the whole panel drawn afresh.
TEST(PanelContentView, ANewFrameRepaintsWhatChangedAndNothingUnderIt) {
    FakeWorkspace workspace;
    OpenModel open({MetricPart::cpuTotal, MetricPart::memoryUsed});
    PanelContentView view(open.model, 2000, PanelColors::of(VexaTheme::cobalt), {}, english, workspace);
    view.show();
    // Paint events reach a window only once it is exposed, and the pixels read back at the end
    // must come from a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(20);  // laid out and painted

    // Installed on the application, the filter sees the events of every object. It returns false
    // so that each event still reaches its target and painting goes on as usual.
    struct PaintCounter : QObject {
        std::map<QObject*, int> paints;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints[watched];
            return false;
        }
    } counter;
    // Counting starts after the first painting has settled and ends before the grabs below, so
    // only the repaints caused by the new frame are counted.
    qApp->installEventFilter(&counter);
    MetricsFrame next = frameAt(now + 3, 0.1);
    next.processes->cpu[0].name = "ld";
    next.processes->cpu[0].cpuPercent = 61;
    open.history->record(next);
    open.model.update(next);
    // Updates are only requested at first and painted by the event loop, so the loop has to run
    // for a moment.
    QTest::qWait(20);
    qApp->removeEventFilter(&counter);

    std::set<QWidget*> changed;
    for (const char* name : {"trendChart", "reading", "processName", "processValue"})
        for (auto* widget : view.findChildren<QWidget*>(name)) changed.insert(widget);
    int paintedChanged = 0;
    for (const auto& [object, paints] : counter.paints) {
        auto* widget = qobject_cast<QWidget*>(object);
        // Paint events also go to objects that are not widgets and could go to other windows;
        // neither says anything about this panel.
        if (!widget || widget->window() != &view) continue;
        if (changed.contains(widget)) {
            ++paintedChanged;
            continue;
        }
        // Nothing under a changed one is painted with it.
        for (QWidget* above : changed)
            EXPECT_FALSE(widget->isAncestorOf(above))
                << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " under "
                << above->objectName().toStdString();
    }
    EXPECT_GE(paintedChanged, 4);  // both charts, both readings at least

    // The first image is what the screen shows after the partial repaints, the second a full new
    // drawing of the view. Equal pixels mean that no stale part was left behind. Both are
    // converted to one format without alpha, so that only the colours are compared.
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage();
    const QImage afresh = view.grab().toImage();
    ASSERT_EQ(shown.size(), afresh.size());
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), afresh.convertToFormat(QImage::Format_RGB32));
}

// Qt's raster engine hands large translucent fills to a pool of worker threads that then stay;
// the panel draws nothing that starts them.
TEST(PanelContentView, DrawingStartsNoWorkerThreads) {
    // Linux lists each thread of the process as a folder here, with its name in comm. The names
    // are sorted because the order of directory entries is unspecified.
    auto threads = [] {
        std::vector<std::string> names;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    FakeWorkspace workspace;
    OpenModel open({MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::networkDown});
    PanelContentView view(open.model, 2000, PanelColors::of(VexaTheme::cobalt), {}, english, workspace);
    view.adjustSize();
    renderWidget(view, 1);
    // The first list is taken after one rendering, so threads that exist by then are in both
    // lists; three more renderings must leave the names unchanged.
    const auto before = threads();
    for (int i = 0; i < 3; ++i) renderWidget(view, 2);
    EXPECT_EQ(threads(), before);
}

TEST(PanelContentView, SectionsScrollOnlyWhenTallerThanTheLimit) {
    FakeWorkspace workspace;
    const auto colors = PanelColors::of(VexaTheme::cobalt);
    OpenModel open({MetricPart::cpuTotal, MetricPart::memoryUsed});
    PanelContentView roomy(open.model, 2000, colors, {}, english, workspace);
    ASSERT_FALSE(roomy.scrolls());
    // The natural height depends on fonts, so it is measured from a view that does not scroll and
    // the limits below are derived from it.
    const int natural = roomy.sectionsHeight();
    EXPECT_EQ(roomy.findChild<QScrollArea*>(), nullptr);
    // The whole panel is the sections plus 37 pixels: 1 and 36 for what lies below them.
    EXPECT_EQ(roomy.sizeHint().height(), natural + 1 + 36);

    struct Case {
        double maximumHeight;
        bool scrolls;
        int height;
    };
    // The sections may take the maximum height less 36, but never a limit under 120: 500 gives
    // 464, 156 gives 120, and 40 still gives 120. One pixel less than the natural height needs is
    // enough to make them scroll.
    const Case cases[] = {
        {natural + 36.0, false, natural},  // exactly the natural height fits
        {natural + 35.0, true, natural - 1}, {500, true, 464}, {156, true, 120}, {40, true, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximumHeight);
        PanelContentView view(open.model, c.maximumHeight, colors, {}, english, workspace);
        EXPECT_EQ(view.scrolls(), c.scrolls);
        EXPECT_EQ(view.sectionsHeight(), c.height);
        EXPECT_EQ(view.findChild<QScrollArea*>() != nullptr, c.scrolls);
        EXPECT_EQ(view.sizeHint().height(), c.height + 1 + 36);
    }
}

TEST(PanelContentView, FooterButtons) {
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        FakeWorkspace workspace;
        if (installed)
            workspace.installed["mate-system-monitor"] = "/usr/share/applications/mate-system-monitor.desktop";
        OpenModel open({MetricPart::cpuTotal});
        int settings = 0;
        PanelContentView view(
            open.model, 2000, PanelColors::of(VexaTheme::cobalt), [&] { ++settings; }, english, workspace);
        auto* monitor = view.findChild<QPushButton*>("activityMonitorButton");
        auto* settingsButton = view.findChild<QPushButton*>("settingsButton");
        ASSERT_TRUE(monitor && settingsButton);
        EXPECT_EQ(monitor->text().toStdString(), "Open Activity Monitor");
        EXPECT_EQ(settingsButton->text().toStdString(), "Settings…");
        // The view is never shown, so isVisible would be false in either case; isVisibleTo tells
        // whether the button would appear along with the view.
        EXPECT_EQ(monitor->isVisibleTo(&view), installed);

        // A click from code reaches a hidden button too, so without an installed monitor it must
        // open nothing.
        monitor->click();
        EXPECT_EQ(workspace.opened.size(), installed ? 1u : 0u);
        if (installed) {
            EXPECT_EQ(workspace.opened.front().application, "mate-system-monitor");
        }
        EXPECT_TRUE(open.model.visible());  // the panel stays open

        settingsButton->click();
        EXPECT_EQ(settings, 1);
    }
}

// Ctrl+, in the open panel asks for the settings, as the footer's button does.
TEST(PanelContentView, ControlCommaInTheOpenPanelOpensTheSettings) {
    FakeWorkspace workspace;
    OpenModel open({MetricPart::cpuTotal});
    int settings = 0;
    // The content is built by the factory and shown in a window of the Qt host, because the
    // shortcut has to work in the popup that receives the keys.
    auto content =
        PanelContentView::factory(english, workspace)(open.model, 2000, VexaTheme::cobalt, [&] { ++settings; });
    QtPanelHost host;
    auto window = host.createWindow(std::move(content), [](PanelWindow&) {});
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The anchor is a 24 by 24 square at the top of the screen, starting at its horizontal middle.
    ASSERT_TRUE(window->show({double(screen->availableGeometry().center().x()), 0, 24, 24}));
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);

    // Another key with the same modifier comes first, to show that Ctrl alone does not trigger the
    // callback.
    QTest::keyClick(popup, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(settings, 0);
    QTest::keyClick(popup, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings, 1);
    // The callback refers to the local counter, so the window is released and its deferred
    // deletions are delivered while the locals still exist.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The whole panel of a fresh install's first item, as the controller builds it over the Qt host.
TEST(PanelContentView, Screenshots) {
    const auto folder = vexa::testing::testOutputDir() / "panels";
    std::filesystem::create_directories(folder);
    FakeWorkspace workspace;
    workspace.installed["org.gnome.SystemMonitor"] = "/usr/share/applications/org.gnome.SystemMonitor.desktop";
    installQtTranslator();  // in the words a Linux desktop's user reads
    // Each theme gives three images: the plain panel, the panel with the reveal banner, and a
    // scrolling one. Apart from the checks on scrolling and saving, the images are written without
    // being compared to anything.
    for (VexaTheme theme : allVexaThemes) {
        for (bool revealed : {false, true}) {
            OpenModel open({MetricPart::cpuTotal, MetricPart::memoryUsed},
                           revealed ? std::optional<std::string>("Matched the CPU Usage rule.") : std::nullopt);
            // 864 is the maximum height PanelPlacement gives for a screen with 900 usable points,
            // and both sections with the banner must fit into it without scrolling.
            auto content = PanelContentView::factory(english, workspace)(open.model, 864, theme, [] {});
            // The factory returns the general content type, so it is cast to the Qt one to take
            // the widget out. The widget is declared after the model and is therefore destroyed
            // before it.
            auto widget = static_cast<QtPanelContent&>(*content).take();
            widget->adjustSize();
            EXPECT_FALSE(static_cast<PanelContentView&>(*widget).scrolls());
            const std::string name = std::string("panel-") + std::string(toRaw(theme)) + (revealed ? "-revealed" : "");
            ASSERT_TRUE(renderWidget(*widget, 2).save(QString::fromStdString((folder / (name + ".png")).string())));
        }
        // A short screen: the sections scroll.
        OpenModel open({MetricPart::cpuTotal, MetricPart::memoryUsed});
        // With 420 the sections may take 384, which is too little for these two.
        PanelContentView view(open.model, 420, PanelColors::of(theme), {}, english, workspace);
        view.adjustSize();
        EXPECT_TRUE(view.scrolls());
        ASSERT_TRUE(renderWidget(view, 2).save(
            QString::fromStdString((folder / ("panel-" + std::string(toRaw(theme)) + "-scrolling.png")).string())));
    }
    // The translator is global, so it is removed again; other tests here compare untranslated
    // words such as "Open Activity Monitor".
    L10n::setTranslator(nullptr);
    flushDeletes();
}
