#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Tests/SettingsViews/MenuBarPageSupport.h"
#include "Tests/Support/ItemConfigs.h"
#include "Vexa/Settings/Views/ReadingPreview.h"
#include "Vexa/Settings/Views/SettingsSwitch.h"

using namespace vexa;
using namespace vexa::testing;
namespace names = vexa::SettingsObjectNames;

namespace {

MenuBarItemConfig stored(std::string id, std::vector<MetricPart> parts, bool visible = true, std::string name = "") {
    MenuBarItemConfig item = testItem(std::move(parts), MenuBarDisplay::text, MenuBarLayout::inline_);
    item.id = std::move(id);
    item.visible = visible;
    item.name = std::move(name);
    return item;
}

std::vector<MenuBarItemConfig> five() {
    return {stored("mbi-a", {MetricPart::cpuTotal}), stored("mbi-b", {MetricPart::memoryUsed}),
            stored("mbi-c", {MetricPart::diskFree}), stored("mbi-d", {MetricPart::batteryPercent}),
            stored("mbi-e", {MetricPart::gpuUsage})};
}

// Drops text on a widget as a drag from elsewhere would, offering `actions`.
bool drop(QWidget& target, const QString& text, Qt::DropActions actions = Qt::CopyAction) {
    QMimeData data;
    data.setText(text);
    const QPointF at = QRectF(target.rect()).center();
    QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent dropped(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &dropped);
    return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
}

}  // namespace

TEST(MenuBarItemList, EmptyStoreShowsWhatCanStillBeDone) {
    PageHarness harness(std::vector<MenuBarItemConfig>{});
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    QWidget& root = *window.root;

    EXPECT_TRUE(shown(root, names::listEmpty));
    EXPECT_FALSE(shown(root, names::listHeaders));
    EXPECT_TRUE(window.page->itemList().rowIDs().empty());
    EXPECT_TRUE(part<QPushButton>(root, names::listAddItem).isEnabled());
    EXPECT_TRUE(part<QPushButton>(root, names::listPlus).isEnabled());
    EXPECT_FALSE(part<QPushButton>(root, names::listRemove).isEnabled());
    EXPECT_FALSE(part<QPushButton>(root, names::listEditItem).isEnabled());
    EXPECT_TRUE(shown(root, names::listFootnote));
    EXPECT_TRUE(shown(root, names::summaryEmpty));
    EXPECT_FALSE(part(root, names::summary).findChild<QWidget*>(names::widthSection)->isVisibleTo(&root));
    EXPECT_TRUE(window.strip->entryIDs().empty());

    // The plus button opens the editor on a new, empty item all the same.
    click(part<QPushButton>(root, names::listPlus));
    PageWindow::settle();
    ASSERT_TRUE(window.page->editor());
    EXPECT_TRUE(harness.session->draft()->metrics.empty());
    EXPECT_TRUE(shown(root, names::summaryEmpty));
}

TEST(MenuBarItemList, RowsShowTheItemsAndTheirSwitchesTheEffectiveVisibility) {
    PageHarness harness(std::vector<MenuBarItemConfig>{
        stored("mbi-shown", {MetricPart::cpuTotal, MetricPart::memoryUsed}),
        stored("mbi-revealed", {MetricPart::batteryPercent}, false, "Power"),
        stored("mbi-hidden", {MetricPart::gpuUsage}, false),
    });
    harness.session->setSmartShown({"mbi-revealed"});
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    auto& list = window.page->itemList();
    ASSERT_EQ(list.rowIDs(), itemIDs(*harness.store));

    auto& shownRow = *list.row("mbi-shown");
    EXPECT_EQ(fullText(shownRow, names::rowName), "CPU + Memory");
    EXPECT_EQ(fullText(shownRow, names::rowDetail), "CPU \u00B7 Total usage, Memory \u00B7 Used");
    EXPECT_EQ(labelText(shownRow, names::rowDisplay), "Number");
    EXPECT_TRUE(shownRow.selected());  // no explicit selection: the first item

    auto& revealed = *list.row("mbi-revealed");
    EXPECT_TRUE(revealed.showSwitch().isChecked());  // hidden, but Smart Reveal shows it
    EXPECT_EQ(revealed.showSwitch().accessibleName(), "Show Power");
    EXPECT_FALSE(list.row("mbi-hidden")->showSwitch().isChecked());
    EXPECT_EQ(list.row("mbi-hidden")->showSwitch().accessibleName(), "Show GPU");

    // The switch asks the model and then shows what the model says.
    click(list.row("mbi-hidden")->showSwitch());
    EXPECT_TRUE(harness.store->items()[2].visible);
    EXPECT_TRUE(list.row("mbi-hidden")->showSwitch().isChecked());

    // A click selects without opening the editor; the summary follows.
    QPointer<MenuBarItemRow> before = list.row("mbi-revealed");
    click(part(revealed, names::rowFace));
    EXPECT_EQ(harness.session->selectedID(), "mbi-revealed");
    EXPECT_TRUE(revealed.selected());
    EXPECT_FALSE(shownRow.selected());
    EXPECT_FALSE(harness.session->draft());
    EXPECT_EQ(fullText(*window.root, names::summaryName), "Power");

    // A frame repaints the rows, never rebuilds them.
    MetricsFrame frame(dateFromSecondsSince1970(1'700'000'000));
    frame.battery = BatterySnapshot{};
    frame.battery->present = true;
    frame.battery->percent = 87;
    harness.frame(frame);
    PageWindow::settle();
    EXPECT_EQ(list.row("mbi-revealed"), before.data());
    EXPECT_NE(part<ReadingPreview>(revealed, names::readingPreview).model().spokenValue.find("87%"), std::string::npos);
}

// The column headers keep the stack's 10-point spacing after the clear room above the handles, so
// without a scroll bar each starts at its place in the row (22, 107, width − 144) and within a
// point of its column; with one (eleven items) they give the bar its width and stay over their
// columns. In every theme.
TEST(MenuBarItemList, ColumnHeadersStandOverTheirColumns) {
    for (const int count : {2, 11}) {
        std::vector<MenuBarItemConfig> items;
        for (int i = 0; i < count; ++i)
            items.push_back(
                stored("mbi-" + std::to_string(i), {i % 2 ? MetricPart::memoryUsed : MetricPart::cpuTotal}));
        for (VexaTheme theme : allVexaThemes) {
            const std::string what = std::to_string(count) + " items, " + std::string(toRaw(theme));
            PageHarness harness(items);
            PageWindow window(*harness.session, theme);
            window.root->show();
            PageWindow::settle();
            settleLayout(*window.root);
            auto* scroll = part(*window.page, names::itemList).findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr);
            const bool scrolls = count > 2;
            ASSERT_EQ(scroll->verticalScrollBar()->isVisible(), scrolls) << what;

            QWidget& headers = part(*window.root, names::listHeaders);
            const auto header = [&](const char* title) {
                for (auto* label : headers.findChildren<QLabel*>())
                    if (label->text() == QString::fromUtf8(title)) return label->geometry();
                ADD_FAILURE() << "no header " << title;
                return QRect();
            };
            const int width = headers.width();
            const int bar = scrolls ? scroll->verticalScrollBar()->width() : 0;
            EXPECT_EQ(header("Preview").left(), 22) << what;
            EXPECT_EQ(header("Item").left(), 22 + 75 + 10) << what;
            EXPECT_EQ(header("Display").left(), width - bar - 46 - 10 - 88) << what;
            EXPECT_EQ(header("Show").right() + 1, width - bar) << what;

            // The same columns in a row, in the headers' coordinates.
            QWidget& row = *window.page->itemList().row("mbi-0");
            const int origin = headers.mapTo(window.root.get(), QPoint(0, 0)).x();
            const auto column = [&](QWidget& cell) { return cell.mapTo(window.root.get(), QPoint(0, 0)).x() - origin; };
            auto* preview = row.findChild<ReadingPreview*>();
            ASSERT_NE(preview, nullptr);
            const int previewColumn = column(*preview->parentWidget());
            EXPECT_LE(std::abs(header("Preview").left() - previewColumn), 1) << what;
            EXPECT_LE(std::abs(header("Item").left() - column(part(row, names::rowName))), 1) << what;
            EXPECT_LE(std::abs(header("Display").left() - column(part(row, names::rowDisplay))), 1) << what;
            // The switch's cell sits inside the row's 3-point side padding; its header runs to the edge.
            QWidget& showCell = *part(row, names::rowShow).parentWidget();
            EXPECT_LE(std::abs(header("Show").center().x() - (column(showCell) + showCell.width() / 2)), 3) << what;
            if (scrolls) {
                EXPECT_TRUE(
                    saveScreenshot(render(*window.root), "item-list-scrolling-" + std::string(toRaw(theme)) + ".png"));
            }
        }
    }
}

TEST(MenuBarItemList, DropsReorderByIdentifierAndRefuseEverythingElse) {
    PageHarness harness(five());
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    auto& list = window.page->itemList();
    QPointer<MenuBarItemRow> third = list.row("mbi-c");

    EXPECT_FALSE(drop(*list.row("mbi-a"), "mbi-a"));                      // its own row
    EXPECT_FALSE(drop(*list.row("mbi-a"), "a line from a text editor"));  // foreign text
    EXPECT_FALSE(drop(*list.row("mbi-a"), "mbi-c", Qt::MoveAction));      // a drop that would cut
    EXPECT_EQ(itemIDs(*harness.store), (std::vector<std::string>{"mbi-a", "mbi-b", "mbi-c", "mbi-d", "mbi-e"}));

    EXPECT_TRUE(drop(*list.row("mbi-a"), "mbi-c", Qt::CopyAction | Qt::MoveAction));
    EXPECT_EQ(itemIDs(*harness.store), (std::vector<std::string>{"mbi-c", "mbi-a", "mbi-b", "mbi-d", "mbi-e"}));
    EXPECT_EQ(list.rowIDs(), itemIDs(*harness.store));
    PageWindow::settle();
    EXPECT_EQ(list.row("mbi-c"), third.data());  // moved, not rebuilt

    // A drop reaches the row through whatever part of it is under the pointer.
    EXPECT_TRUE(drop(part(*list.row("mbi-d"), names::rowName), "mbi-c"));
    EXPECT_EQ(itemIDs(*harness.store), (std::vector<std::string>{"mbi-a", "mbi-b", "mbi-d", "mbi-c", "mbi-e"}));

    // The handle's drag carries the identifier as plain text.
    std::unique_ptr<QMimeData> carried(list.row("mbi-e")->dragData());
    EXPECT_EQ(carried->text(), "mbi-e");
    EXPECT_EQ(carried->formats(), QStringList{"text/plain"});
}

TEST(MenuBarItemList, ContextMenuEditsAndMovesWithinBounds) {
    PageHarness harness(five());
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    auto& list = window.page->itemList();
    auto entries = [&](const char* id) {
        std::vector<std::string> titles;
        for (auto* action : list.row(id)->contextMenu().actions()) {
            EXPECT_TRUE(action->isEnabled());
            titles.push_back(action->text().toStdString());
        }
        return titles;
    };
    EXPECT_EQ(entries("mbi-a"), (std::vector<std::string>{"Edit This Item\u2026", "Move Up", "Move Down"}));
    auto trigger = [&](const char* id, int index) { list.row(id)->contextMenu().actions()[index]->trigger(); };

    trigger("mbi-a", 1);  // up from the top
    trigger("mbi-e", 2);  // down from the bottom
    EXPECT_EQ(itemIDs(*harness.store), (std::vector<std::string>{"mbi-a", "mbi-b", "mbi-c", "mbi-d", "mbi-e"}));
    trigger("mbi-a", 2);
    trigger("mbi-e", 1);
    EXPECT_EQ(itemIDs(*harness.store), (std::vector<std::string>{"mbi-b", "mbi-a", "mbi-c", "mbi-e", "mbi-d"}));
    EXPECT_EQ(list.rowIDs(), itemIDs(*harness.store));

    trigger("mbi-c", 0);
    PageWindow::settle();
    ASSERT_TRUE(harness.session->draft());
    EXPECT_EQ(harness.session->draft()->id, "mbi-c");
    EXPECT_TRUE(list.isHidden());
}

TEST(MenuBarPreviewStrip, OpensTheEditorOnlyWhileNothingIsEdited) {
    PageHarness harness(five());
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    auto& strip = *window.strip;
    EXPECT_EQ(strip.entryIDs(), itemIDs(*harness.store));
    auto entry = [&](const char* id) -> QAbstractButton& {
        return part<QAbstractButton>(strip, (std::string(names::previewEntryPrefix) + id).c_str());
    };
    EXPECT_EQ(entry("mbi-b").toolTip().contains("Memory"), true);

    click(entry("mbi-b"));
    PageWindow::settle();
    ASSERT_TRUE(harness.session->draft());
    EXPECT_EQ(harness.session->draft()->id, "mbi-b");
    EXPECT_TRUE(entry("mbi-d").toolTip().isEmpty());

    // While editing, the entries only show.
    click(entry("mbi-d"));
    EXPECT_EQ(harness.session->draft()->id, "mbi-b");

    // A new draft joins the strip once it is valid, and is the focused one.
    harness.session->setDraft(std::nullopt);
    harness.session->beginAdd();
    const std::string newID = harness.session->draft()->id;
    EXPECT_EQ(strip.entryIDs(), itemIDs(*harness.store));
    harness.session->editDraft([](MenuBarItemConfig& draft) { draft.metrics = {MetricPart::networkBoth}; });
    ASSERT_EQ(strip.entryIDs().back(), newID);
    EXPECT_TRUE(strip.findChild<QWidget*>(QString(names::previewEntryPrefix) + QString::fromStdString(newID)));
}

TEST(MenuBarPreviewStrip, ANearlyFullBudgetElidesTheTitleFirst) {
    // Six items of 72 points nearly spend the 490-point budget; with the symbols and the clock the
    // strip needs more than the header's 696 points.
    std::vector<MenuBarItemConfig> wide;
    for (const char* id : {"mbi-1", "mbi-2", "mbi-3", "mbi-4", "mbi-5", "mbi-6", "mbi-7"})
        wide.push_back(stored(id, {MetricPart::networkBoth}));
    PageHarness harness(wide);
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    window.image();
    auto& strip = *window.strip;
    ASSERT_EQ(strip.width(), 696);
    ASSERT_EQ(strip.entryIDs().size(), 6u);

    auto& title = part<ElidedLabel>(strip, names::previewStripTitle);
    EXPECT_LT(title.width(), title.sizeHint().width());
    EXPECT_TRUE(title.text().endsWith(QChar(0x2026)));
    // Every entry and the clock keep their whole size, inside the strip.
    for (const auto& id : strip.entryIDs()) {
        auto& entry = part(strip, (std::string(names::previewEntryPrefix) + id).c_str());
        EXPECT_EQ(entry.width(), 72) << id;
        EXPECT_GE(entry.x(), title.geometry().right()) << id;
    }
    auto& clock = part<QLabel>(strip, names::previewClock);
    EXPECT_LE(clock.geometry().right(), strip.width());
    EXPECT_GE(clock.width(), clock.sizeHint().width());
}

// A new reading repaints the previews it changes, and a preview clear of its well's rounded
// corners (and every preview of the strip, with its entry) without what lies under it; the
// window's pixels after that are those of the whole window drawn afresh. The network item's
// preview is too wide to lie clear of the corners and repaints with what is under it.
TEST(MenuBarItemList, ANewReadingRepaintsThePreviewsAloneWhereTheyLieOnAPlainGround) {
    std::vector<MenuBarItemConfig> items = {stored("mbi-a", {MetricPart::cpuTotal}),
                                            stored("mbi-b", {MetricPart::memoryUsed}),
                                            stored("mbi-n", {MetricPart::networkBoth})};
    PageHarness harness(items);
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.root.get()));
    harness.frame(busyFrame(0.42));
    QTest::qWait(20);  // laid out and painted

    struct PaintCounter : QObject {
        std::map<QObject*, int> paints;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++paints[watched];
                auto r = static_cast<QPaintEvent*>(event)->region().boundingRect();
                fprintf(stderr, "PAINT %s %s %d,%d %dx%d\n", watched->metaObject()->className(),
                        qPrintable(watched->objectName()), r.x(), r.y(), r.width(), r.height());
            }
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    MetricsFrame next = busyFrame(0.87);
    next.memory->used = 12'400'000'000;
    next.network->bytesInPerSecond = 9'800'000;
    harness.frame(next);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);

    auto painted = [&](QWidget* widget) { return counter.paints.contains(widget); };
    auto& list = part(*window.root, names::itemList);
    for (auto& [o, n] : counter.paints)
        if (auto* w = qobject_cast<QWidget*>(o))
            fprintf(stderr, "PAINTED %s %s %dx%d\n", w->metaObject()->className(), qPrintable(w->objectName()),
                    w->width(), w->height());
    for (const char* id : {"mbi-a", "mbi-b", "mbi-n"}) {
        SCOPED_TRACE(id);
        QWidget* row = window.page->itemList().row(id);
        ASSERT_NE(row, nullptr);
        auto* preview = row->findChild<ReadingPreview*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(painted(preview));
        if (std::string(id) == "mbi-n") continue;
        for (QWidget* under = preview->parentWidget(); under && under != row->parentWidget();
             under = under->parentWidget())
            EXPECT_FALSE(painted(under)) << under->metaObject()->className() << " "
                                         << under->objectName().toStdString();
    }
    EXPECT_TRUE(painted(&list));  // under the network item's preview
    auto entries = window.strip->findChildren<ReadingPreview*>();
    ASSERT_EQ(entries.size(), items.size());
    for (auto* preview : entries) EXPECT_TRUE(painted(preview));
    EXPECT_FALSE(painted(window.strip));
    EXPECT_FALSE(painted(window.header));

    const QImage shown = window.root->screen()->grabWindow(window.root->winId()).toImage();
    const QImage afresh = window.root->grab().toImage();
    ASSERT_EQ(shown.size(), afresh.size());
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), afresh.convertToFormat(QImage::Format_RGB32));
    // The ground the entries fill is the header's accent (a focused entry's light corner is
    // hardly more than it).
    const QColor accent = SettingsColors::of(VexaTheme::cobalt).accent;
    for (auto* preview : entries) {
        const QPoint corner = preview->parentWidget()->mapTo(window.root.get(), QPoint(0, 0));
        const QColor pixel = afresh.pixelColor(corner * afresh.devicePixelRatio());
        EXPECT_LE(std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green()) +
                      std::abs(pixel.blue() - accent.blue()),
                  12)
            << pixel.name().toStdString() << " against " << accent.name().toStdString();
    }
}
