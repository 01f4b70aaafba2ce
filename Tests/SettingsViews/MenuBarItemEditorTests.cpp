/*
 * Runs the item editor inside its page, from opening it to saving or cancelling. Input in the form
 * changes the session's draft, the form and its previews follow the draft, and the store changes
 * only when the draft is saved. The harness holds the session and the store, and the window holds
 * the page built on them. settle() lets pending work finish, so it comes between opening or
 * closing an editor and looking for it.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <string>
#include <vector>

#include "Tests/SettingsViews/MenuBarPageSupport.h"
#include "Vexa/Settings/Views/ReadingPreview.h"
#include "Vexa/Settings/Views/SettingsMenuButton.h"
#include "Vexa/Settings/Views/SettingsSegmentedPicker.h"
#include "Vexa/Settings/Views/SettingsSwitch.h"

using namespace vexa;
using namespace vexa::testing;
namespace names = vexa::SettingsObjectNames;

namespace {

// Both helpers look up their button on each call, so the tests need not rely on the form keeping
// the same widget while the draft changes.
SettingsMenuButton& addMetric(QWidget& root) { return part<SettingsMenuButton>(root, names::editorAddMetric); }
QPushButton& primary(QWidget& root) { return part<QPushButton>(root, names::editorSave); }

// Returns the visible metric rows from top to bottom, so that index i is the i-th metric of the
// draft. findChildren gives the order of the object tree, which need not be the order on screen,
// hence the sort by global y. An editor must be open, as its pointer is used unchecked.
std::vector<SettingsMenuButton*> metricMenus(QWidget& root) {
    std::vector<SettingsMenuButton*> menus;
    // Rows in their order on screen.
    auto* editor = root.findChild<MenuBarItemEditor*>();
    for (auto* button : editor->findChildren<SettingsMenuButton*>(names::editorMetricMenu))
        if (!button->isHidden()) menus.push_back(button);
    std::sort(menus.begin(), menus.end(),
              [](auto* a, auto* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    return menus;
}

}  // namespace

TEST(MenuBarItemEditor, NewItemFromEmptyToSaved) {
    PageHarness harness;  // fresh install: two items
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    const auto before = harness.store->items();

    click(part<QPushButton>(*window.root, names::listAddItem));
    PageWindow::settle();
    // A QPointer turns null when the editor is deleted, which lets the end of the test see that
    // the form is gone.
    QPointer<MenuBarItemEditor> editor = window.page->editor();
    ASSERT_TRUE(editor);
    QWidget& root = *window.root;
    EXPECT_TRUE(window.page->itemList().isHidden());
    EXPECT_EQ(labelText(root, names::editorTitle), "New Item");
    EXPECT_TRUE(part<SettingsSwitch>(root, names::editorShow).isChecked());
    auto& name = part<QLineEdit>(root, names::editorName);
    EXPECT_EQ(name.text(), "");
    EXPECT_EQ(name.placeholderText(), "");
    EXPECT_EQ(part<SettingsSegmentedPicker>(root, names::editorDisplay).selectedIndex(), 0);
    EXPECT_EQ(primary(root).text(), "Add Item");
    // The draft has no metric yet, and without one it cannot be saved.
    EXPECT_FALSE(primary(root).isEnabled());
    EXPECT_FALSE(shown(root, names::editorLayoutSection));
    EXPECT_EQ(menuEntries(*addMetric(root).menu()),
              (std::vector<std::string>{"CPU", "Memory", "Network", "Disk", "Battery", "GPU"}));

    // The first metric makes the draft valid and names it.
    ASSERT_TRUE(choose(*addMetric(root).menu(), "Network"));
    EXPECT_TRUE(primary(root).isEnabled());
    EXPECT_EQ(name.placeholderText(), "Network");
    EXPECT_EQ(fullText(root, names::summaryName), "Network");
    // A domain already in use is no longer offered: Network drops out, and five of the six remain.
    EXPECT_EQ(menuEntries(*addMetric(root).menu()),
              (std::vector<std::string>{"CPU", "Memory", "Disk", "Battery", "GPU"}));

    // Its row swaps the part in place and offers only its own domain.
    auto rows = metricMenus(root);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(menuEntries(*rows[0]->menu()),
              (std::vector<std::string>{"Download", "Upload", "Download and upload", "Remove Metric"}));
    // Adding appends and swapping keeps the place: CPU becomes the second row, then Upload
    // replaces the part in row 0, which gives networkUp before cpuTotal.
    ASSERT_TRUE(choose(*addMetric(root).menu(), "CPU"));
    ASSERT_TRUE(choose(*metricMenus(root)[0]->menu(), "Upload"));
    EXPECT_EQ(harness.session->draft()->metrics,
              (std::vector<MetricPart>{MetricPart::networkUp, MetricPart::cpuTotal}));

    // Two metrics: both layouts preview the draft live, each in its own layout.
    EXPECT_TRUE(shown(root, names::editorLayoutSection));
    for (const char* layout : {"inline", "stacked"}) {
        // The object name ends in the raw layout name, so one string both finds the choice and
        // states the layout its preview must have.
        auto& choice = part(root, (std::string(names::editorLayoutPrefix) + layout).c_str());
        auto* preview = choice.findChild<ReadingPreview*>();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->item().metrics, harness.session->draft()->metrics);
        EXPECT_EQ(std::string(toRaw(preview->item().layout)), layout);
    }
    click(part<QAbstractButton>(root, (std::string(names::editorLayoutPrefix) + "stacked").c_str()));
    EXPECT_EQ(harness.session->draft()->layout, MenuBarLayout::stacked);

    // Three: the menu is spent.
    ASSERT_TRUE(choose(*addMetric(root).menu(), "Disk"));
    EXPECT_FALSE(addMetric(root).isEnabled());
    EXPECT_TRUE(shown(root, names::editorMetricsFull));
    EXPECT_EQ(labelText(root, names::editorMetricsFull), "Remove a metric to add another.");
    // Row 2 is the disk just added, so its removal leaves the two metrics expected after the save.
    // Events are settled before the rows are counted again.
    ASSERT_TRUE(choose(*metricMenus(root)[2]->menu(), "Remove Metric"));
    PageWindow::settle();
    EXPECT_EQ(metricMenus(root).size(), 2u);
    EXPECT_TRUE(addMetric(root).isEnabled());
    EXPECT_FALSE(shown(root, names::editorMetricsFull));

    QTest::keyClicks(&name, "Uplink");
    // The draft takes the text as it is typed, without Return or a loss of focus.
    EXPECT_EQ(harness.session->draft()->name, "Uplink");
    EXPECT_EQ(harness.store->items(), before);  // nothing is stored before the save

    click(primary(root));
    PageWindow::settle();
    EXPECT_FALSE(editor);  // retired once its own click was over
    EXPECT_FALSE(window.page->itemList().isHidden());
    ASSERT_EQ(harness.store->items().size(), 3u);
    // A saved new item goes to the end of the store, behind the two it began with.
    const MenuBarItemConfig& saved = harness.store->items().back();
    EXPECT_EQ(saved.name, "Uplink");
    EXPECT_EQ(saved.metrics, (std::vector<MetricPart>{MetricPart::networkUp, MetricPart::cpuTotal}));
    EXPECT_EQ(saved.layout, MenuBarLayout::stacked);
    // The session selects the item just saved, and the list shows it in the store's order.
    EXPECT_EQ(harness.session->selectedID(), saved.id);
    EXPECT_EQ(window.page->itemList().rowIDs(), itemIDs(*harness.store));
}

TEST(MenuBarItemEditor, CancelLeavesTheStoreAlone) {
    PageHarness harness;
    PageWindow window(*harness.session, VexaTheme::graphite);
    window.root->show();
    const auto before = harness.store->items();
    const std::string id = before.front().id;

    // Opened through the session and not by a click, so the page has to follow the draft by
    // itself.
    harness.session->beginEdit(id);
    PageWindow::settle();
    QPointer<MenuBarItemEditor> editor = window.page->editor();
    ASSERT_TRUE(editor);
    QWidget& root = *window.root;
    EXPECT_EQ(labelText(root, names::editorTitle), "Edit Item");
    EXPECT_EQ(primary(root).text(), "Done");
    // The edits touch name, display, visibility and metrics, so a leak of one of them would show
    // when the store is compared below.
    QTest::keyClicks(&part<QLineEdit>(root, names::editorName), "Busy");
    click(*part<SettingsSegmentedPicker>(root, names::editorDisplay).segment(0));
    click(part<SettingsSwitch>(root, names::editorShow));
    ASSERT_TRUE(choose(*metricMenus(root)[0]->menu(), "Remove Metric"));
    ASSERT_TRUE(choose(*addMetric(root).menu(), "GPU"));
    // Makes sure the edits reached the draft. If they had not, an unchanged store after the cancel
    // would prove nothing.
    ASSERT_NE(*harness.session->draft(), before.front());

    click(part<QPushButton>(root, names::editorCancel));
    PageWindow::settle();
    EXPECT_FALSE(harness.session->draft());
    EXPECT_FALSE(editor);
    EXPECT_EQ(harness.store->items(), before);
    EXPECT_FALSE(window.page->itemList().isHidden());
}

TEST(MenuBarItemEditor, FrameWhileTypingKeepsFocusCursorAndForm) {
    PageHarness harness;
    PageWindow window(*harness.session, VexaTheme::juniper);
    window.root->show();
    harness.session->beginEdit(harness.store->items().front().id);
    PageWindow::settle();
    QPointer<MenuBarItemEditor> editor = window.page->editor();
    ASSERT_TRUE(editor);
    window.root->activateWindow();
    // A widget has keyboard focus only in an active window, so without this wait the focus check
    // below could fail for no fault of the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.root.get()));

    auto& name = part<QLineEdit>(*window.root, names::editorName);
    name.setFocus();
    QTest::keyClicks(&name, "Work");
    name.setCursorPosition(2);
    // Two characters from position 1 of "Work", which is "or". Setting the text again or
    // rebuilding the form would lose this selection.
    name.setSelection(1, 2);
    // Several frames in a row while the name is being edited. The last one has a load of 0.9,
    // hence the 90% expected from the preview.
    for (double cpu : {0.1, 0.5, 0.9}) harness.frame(busyFrame(cpu));
    PageWindow::settle();

    // Compares the pointers, since a new editor with the same content would pass the text check
    // but not this one.
    EXPECT_EQ(window.page->editor(), editor.data());  // the same form, updated in place
    EXPECT_TRUE(name.hasFocus());
    EXPECT_EQ(name.text(), "Work");
    EXPECT_EQ(name.selectionStart(), 1);
    EXPECT_EQ(name.selectedText(), "or");
    auto* preview =
        part(*window.root, (std::string(names::editorLayoutPrefix) + "stacked").c_str()).findChild<ReadingPreview*>();
    ASSERT_TRUE(preview);
    EXPECT_NE(preview->model().spokenValue.find("90%"), std::string::npos);

    // Return saves while the button can be pressed, and only then.
    QTest::keyClick(&name, Qt::Key_Return);
    PageWindow::settle();
    EXPECT_FALSE(editor);
    EXPECT_EQ(harness.store->items().front().name, "Work");
}

TEST(MenuBarItemEditor, AnInvalidDraftCanBeEditedButNeverSaved) {
    PageHarness harness;
    PageWindow window(*harness.session, VexaTheme::cobalt);
    window.root->show();
    window.root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.root.get()));
    MenuBarItemConfig odd = harness.store->items().front();
    // Only the id differs from a stored item, so the id alone makes the draft invalid, and nothing
    // typed in the form can repair it.
    odd.id = "mbi-Bad";
    // Hands the draft over directly, because beginEdit takes the id of an item and this one is not
    // in the store.
    harness.session->setDraft(odd);
    PageWindow::settle();
    QWidget& root = *window.root;
    EXPECT_FALSE(primary(root).isEnabled());
    auto& name = part<QLineEdit>(root, names::editorName);
    name.setFocus();
    QTest::keyClicks(&name, "Still");
    // Tries both ways to save, Return in the name field and a click on the disabled button.
    // Neither may store or drop the draft.
    QTest::keyClick(&name, Qt::Key_Return);
    click(primary(root));
    EXPECT_TRUE(harness.session->draft());
    // The form still edits the draft although it cannot be saved, and the store keeps its two
    // first items.
    EXPECT_EQ(harness.session->draft()->name, "Still");
    EXPECT_EQ(harness.store->items().size(), 2u);
}
