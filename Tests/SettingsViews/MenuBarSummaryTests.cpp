/*
 * Checks the summary of the focused item by its texts, tile widths and drawn pixels, and takes
 * pictures of the whole Menu Bar page. The tests change the session by selection, draft or frame
 * and then read the page, which has to follow without being told. A draft is the focus while it
 * exists, otherwise the selected item is. To find leftovers of earlier readings, one test compares
 * a page that lived through several changes with pages built anew in the same state.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

#include "Tests/SettingsViews/MenuBarPageSupport.h"
#include "Tests/Support/ItemConfigs.h"
#include "Vexa/Settings/Views/ReadingPreview.h"
#include "Vexa/Settings/Views/SettingsMenuButton.h"

using namespace vexa;
using namespace vexa::testing;
namespace names = vexa::SettingsObjectNames;

namespace {

// A busy machine at 09:41 local time.
MetricsFrame scriptedFrame() {
    // Made as local time and then turned into epoch seconds, so a clock that shows local time
    // reads 09:41 in any time zone.
    QDateTime at(QDate(2026, 3, 2), QTime(9, 41));
    MetricsFrame frame(dateFromSecondsSince1970(static_cast<double>(at.toSecsSinceEpoch())));
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.37;
    frame.memory = MemorySnapshot{};
    frame.memory->total = 32'000'000'000;
    frame.memory->used = 18'200'000'000;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 2'400'000;
    frame.network->bytesOutPerSecond = 310'000;
    frame.disk = DiskSnapshot{};
    return frame;
}

// Gives the "points" property of a tile, counting only tiles in use: if the first of three is
// hidden, index 0 means the second. An index past the end gives 0, and so does a tile without the
// property, so a check against a width above 0 fails in both cases.
double tilePoints(QWidget& root, std::size_t index) {
    auto tiles = part(root, names::summary).findChildren<QWidget*>(names::summaryTile);
    std::vector<QWidget*> used;
    for (auto* tile : tiles)
        if (!tile->isHidden()) used.push_back(tile);
    if (index >= used.size()) return 0;
    return used[index]->property("points").toDouble();
}

// isHidden() is true for a tile that was itself hidden, not for one whose window is merely off
// screen, so the count does not depend on the window being shown.
std::size_t visibleTiles(QWidget& root) {
    std::size_t count = 0;
    for (auto* tile : part(root, names::summary).findChildren<QWidget*>(names::summaryTile))
        if (!tile->isHidden()) ++count;
    return count;
}

}  // namespace

TEST(MenuBarSummary, FollowsTheFocusedItemWithTilesAndWidth) {
    PageHarness harness;  // fresh install: the combined item first, then the network item
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    QWidget& root = *window.root;

    EXPECT_EQ(fullText(root, names::summaryName), "CPU + Memory");
    EXPECT_EQ(visibleTiles(root), 2u);
    EXPECT_EQ(tilePoints(root, 0), 34);
    // The same width that ReadingPreview has for the combined item in SettingsKitTests.cpp, 66.
    EXPECT_EQ(labelText(root, names::widthValue), "66 pt");
    EXPECT_EQ(labelText(root, names::widthReference), "56 pt");
    EXPECT_TRUE(shown(root, names::positionNote));
    EXPECT_FALSE(shown(root, names::ferrowDetected));

    // No events are run before the checks, so the summary has to be up to date when this call
    // returns.
    harness.session->setSelectedID(harness.store->items()[1].id);
    EXPECT_EQ(fullText(root, names::summaryName), "Network");
    EXPECT_EQ(visibleTiles(root), 1u);
    EXPECT_EQ(tilePoints(root, 0), 58);
    EXPECT_EQ(labelText(root, names::widthValue), "72 pt");
    EXPECT_EQ(labelText(root, names::widthReference), "72 pt");

    // Whether Ferrow is installed is looked up as the preview starts.
    harness.workspace.installed["com.ferrowapp.Ferrow"] = "/usr/share/applications/ferrow.desktop";
    // The harness's first showWindow(). A second one would return early and start no new lookup,
    // so the application has to be registered before this line.
    harness.showWindow();
    EXPECT_TRUE(shown(root, names::ferrowDetected));
    EXPECT_FALSE(shown(root, names::positionNote));

    // The draft is the focus while it exists; with no parts there is nothing to measure.
    harness.session->beginAdd();
    EXPECT_TRUE(shown(root, names::summaryEmpty));
    harness.session->editDraft([](MenuBarItemConfig& draft) {
        draft.metrics = {MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::networkBoth};
    });
    EXPECT_FALSE(shown(root, names::summaryEmpty));
    // The draft was given no name, so this text comes from its three parts in their order.
    EXPECT_EQ(fullText(root, names::summaryName), "CPU + Memory + Network");
    EXPECT_EQ(visibleTiles(root), 3u);
    EXPECT_EQ(tilePoints(root, 2), 23);
}

// The tiles drawn after new readings, another focused item and another part are those of a page
// that shows them from the start: nothing fitted for an earlier reading or part stays.
TEST(MenuBarSummary, TilesShowTheReadingsAndPartsOfNow) {
    // Only CPU and memory differ from the scripted frame (0.37 to 0.91, 18.2 to 27.5 of 32 GB);
    // the moment is the same, so a drawing kept by time alone would show up as stale.
    MetricsFrame busier = scriptedFrame();
    busier.cpu->totalUsage = 0.91;
    busier.memory->used = 27'500'000'000;
    auto selectNetwork = [](PageHarness& page) { page.session->setSelectedID(page.store->items()[1].id); };
    // Another part in the same tile, at the same size and width: its value and title change.
    auto secondPartToNetwork = [](PageHarness& page) {
        page.session->beginEdit(page.store->items()[0].id);
        page.session->editDraft([](MenuBarItemConfig& draft) {
            draft.metrics = {MetricPart::cpuTotal, MetricPart::networkBoth};
        });
    };
    auto tilesImage = [](PageWindow& window) {
        // Called for its effect, not its picture: it sizes, polishes and lays out the page, so the
        // grab below shows the finished tiles.
        window.image();
        return part(*window.root, names::summary).grab().toImage();
    };
    // A page made after `setUp`, drawn once.
    auto fresh = [&](const std::function<void(PageHarness&)>& setUp) {
        // The frame and `setUp` come before the page is built, so its tiles have never shown
        // anything else.
        PageHarness harness;
        harness.frame(busier);
        setUp(harness);
        PageWindow window(*harness.session, VexaTheme::cobalt);
        window.root->show();
        return tilesImage(window);
    };

    PageHarness harness;
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    harness.frame(scriptedFrame());
    const QImage before = tilesImage(window);
    harness.frame(busier);
    const QImage after = tilesImage(window);
    // Shows that the new readings change the picture at all; otherwise the comparisons that follow
    // would also pass for tiles that never change.
    EXPECT_NE(before, after);
    EXPECT_EQ(after, fresh([](PageHarness&) {}));
    selectNetwork(harness);
    EXPECT_EQ(tilesImage(window), fresh(selectNetwork));
    harness.session->setSelectedID(harness.store->items()[0].id);
    EXPECT_EQ(tilesImage(window), after);
    // This step comes last because it opens a draft, which stays the focus and would keep later
    // selections from showing.
    secondPartToNetwork(harness);
    const QImage edited = tilesImage(window);
    EXPECT_NE(edited, after);
    EXPECT_EQ(edited, fresh(secondPartToNetwork));
}

// Screenshots of the page as the window shows it, in each theme: the fresh-install items with a
// scripted frame, an empty store, a new item and an item of three metrics.
TEST(MenuBarSettingsPage, Screenshots) {
    const QDateTime clock(QDate(2026, 3, 2), QTime(9, 41));
    const Date fixed = dateFromSecondsSince1970(static_cast<double>(clock.toSecsSinceEpoch()));
    for (VexaTheme theme : allVexaThemes) {
        const std::string suffix = std::string(toRaw(theme)) + ".png";
        {
            // Each picture has its own harness, so no draft or selection carries over. The window
            // is declared second and so goes first, before the session it refers to.
            PageHarness harness;
            PageWindow window(*harness.session, theme, fixed);
            window.root->show();
            harness.frame(scriptedFrame());
            EXPECT_TRUE(saveScreenshot(window.image(), "menubar-fresh-install-" + suffix));
        }
        {
            // An empty list still counts as given, so the session starts with no items; with no
            // argument it would start with the fresh-install ones.
            PageHarness harness(std::vector<MenuBarItemConfig>{});
            PageWindow window(*harness.session, theme, fixed);
            window.root->show();
            EXPECT_TRUE(saveScreenshot(window.image(), "menubar-empty-" + suffix));
        }
        {
            PageHarness harness;
            PageWindow window(*harness.session, theme, fixed);
            window.root->show();
            harness.frame(scriptedFrame());
            harness.session->beginAdd();
            // Opening the editor may retire widgets with deleteLater; they have to be gone before
            // the picture is taken.
            PageWindow::settle();
            EXPECT_TRUE(saveScreenshot(window.image(), "menubar-new-item-" + suffix));
        }
        {
            PageHarness harness;
            PageWindow window(*harness.session, theme, fixed);
            window.root->show();
            harness.frame(scriptedFrame());
            harness.session->beginEdit(harness.store->items()[1].id);
            // The draft is edited but not saved, so the picture shows the editor's changes while
            // the store keeps the network item as it was.
            harness.session->editDraft([](MenuBarItemConfig& draft) {
                draft.name = "Workstation";
                draft.metrics = {MetricPart::cpuTotal, MetricPart::networkBoth, MetricPart::memoryUsed};
                draft.layout = MenuBarLayout::stacked;
                draft.display = MenuBarDisplay::iconText;
            });
            PageWindow::settle();
            EXPECT_TRUE(saveScreenshot(window.image(), "menubar-three-metrics-" + suffix));
        }
    }
}
