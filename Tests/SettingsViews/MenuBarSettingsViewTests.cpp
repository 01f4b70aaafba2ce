/*
 * Drives the settings window as a user would, with clicks on its tabs and buttons and with key
 * events, and checks the outcome in the session, the item store and the widgets found by object
 * name. Each test builds a Window, whose harness supplies the session and store that the view
 * works on, so a change made straight on the session has to show in the view as well. Widgets that
 * are replaced or closed may wait for deferred deletion, so tests settle before they look again.
 * The window is made active first, because keys and the live preview depend on focus.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>

#include "Tests/SettingsViews/MenuBarPageSupport.h"
#include "Tests/Support/ItemConfigs.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/GeneralSettingsView.h"
#include "Vexa/Settings/Views/MenuBarSettingsView.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

using namespace vexa;
using namespace vexa::testing;
namespace names = vexa::SettingsObjectNames;
using Page = MenuBarSettingsSession::Page;

namespace {

/// The root view over a session on the fresh-install items, shown and active as a window.
struct Window {
    PageHarness h;
    // Members are initialised in the order they are declared, so `h` has to stay above the
    // references and the observation that read from it.
    MenuBarSettingsSession& session = *h.session;
    std::shared_ptr<MenuBarItemStore>& store = h.store;
    BundleInfo bundle{.shortVersion = "1.4.2", .buildVersion = "318", .updateFeedURL = {}, .updatePublicKey = {}};
    std::unique_ptr<MenuBarSettingsView> view;
    int notifications = 0;
    // Declared after `notifications`, so the counter is set up before a callback can raise it.
    // Building and activating the view may already count, so tests compare with a value they saved
    // just before a step.
    Observation counting = session.observe([this] { ++notifications; });

    explicit Window(std::optional<Date> clock = std::nullopt) {
        // The harness owns the session; the view shares it without owning it.
        view = std::make_unique<MenuBarSettingsView>(
            std::shared_ptr<MenuBarSettingsSession>(std::shared_ptr<void>(), &session), h.workspace, bundle, clock);
        view->show();
        view->activateWindow();
        // Activation arrives from the window system some time after the request. EXPECT is used
        // because an ASSERT returns from the function on failure, which a constructor does not
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    // The view's shared pointer does not keep the session alive, so the view has to go while the
    // harness still exists. Deletions it posted are run here too, before the members are
    // destroyed.
    ~Window() {
        view.reset();
        settle();
    }

    QWidget& header() { return part(*view, names::header); }
    QAbstractButton& tab(const char* page) {
        // The joined string is a temporary that lives until the whole expression is done, so its
        // c_str() stays valid for the lookup.
        return part<QAbstractButton>(*view, (std::string(names::tabPrefix) + page).c_str());
    }
    static void settle() {
        // processEvents() alone does not run deferred deletions, so they are sent by name first;
        // the pass after it handles what their removal set off.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// Null while no box of that name exists below the view.
QMessageBox* confirmation(QWidget& view) { return view.findChild<QMessageBox*>(names::removeConfirmation); }

}  // namespace

TEST(MenuBarSettingsView, HeaderAndStripPerPageAndTheSameSizeOnEveryPage) {
    Window w;
    struct Case {
        Page page;
        const char* tab;
        int headerHeight;
        bool strip;
    };
    // The Menu Bar page comes last, because the checks after the loop count on it being the
    // current page.
    for (const Case& c : {Case{Page::smartReveal, "smartReveal", 91, false}, Case{Page::general, "general", 91, false},
                          Case{Page::about, "about", 91, false}, Case{Page::menuBar, "menuBar", 130, true}}) {
        SCOPED_TRACE(c.tab);
        click(w.tab(c.tab));
        EXPECT_EQ(w.session.page(), c.page);
        w.settle();
        EXPECT_EQ(w.view->size(), QSize(744, 584));
        EXPECT_EQ(w.header().height(), c.headerHeight);
        EXPECT_EQ(shown(*w.view, names::stripArea), c.strip);
        // The page gets exactly what the header leaves of the 584: QRect(0, 130, 744, 454) for
        // Menu Bar, QRect(0, 91, 744, 493) for the others.
        EXPECT_EQ(part(*w.view, names::pageArea).geometry(), QRect(0, c.headerHeight, 744, 584 - c.headerHeight));
        // Exactly one tab may be checked. The names are compared as std::string, since == on two C
        // strings compares addresses.
        for (const char* other : {"menuBar", "smartReveal", "general", "about"})
            EXPECT_EQ(w.tab(other).isChecked(), std::string(other) == c.tab) << other;
    }
    EXPECT_EQ(part(*w.view, names::titleRow).height(), 44);
    EXPECT_EQ(part(*w.view, names::tabRow).height(), 45);
    // The window manager's title bar keeps the window's buttons: "Settings" starts at the header's
    // own inset, in line with the first tab.
    QLabel* title = nullptr;
    for (auto* label : part(*w.view, names::titleRow).findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Settings")) title = label;
    ASSERT_NE(title, nullptr);
    // mapTo() gives the place within the header however deeply the label is nested, so both insets
    // are measured from the same edge.
    EXPECT_EQ(title->mapTo(&w.header(), QPoint(0, 0)).x(), 24);
    EXPECT_EQ(w.tab("menuBar").mapTo(&w.header(), QPoint(0, 0)).x(), 24);

    // The tab of the page already shown changes nothing.
    const int before = w.notifications;
    click(w.tab("menuBar"));
    EXPECT_EQ(w.notifications, before);
}

TEST(MenuBarSettingsView, EscapeClosesTheEditorButNotAnOpenMenu) {
    Window w;
    // With no editor open, nothing changes.
    const int before = w.notifications;
    QTest::keyClick(w.view.get(), Qt::Key_Escape);
    EXPECT_EQ(w.notifications, before);

    // A new item in the editor is dropped, on any page.
    for (Page page : {Page::menuBar, Page::general}) {
        w.session.beginAdd();
        // The page is switched once the draft exists, so in the second round Escape has to reach a
        // draft while the General page is shown, and leave that page in place.
        w.session.setPage(page);
        ASSERT_TRUE(w.session.draft());
        QTest::keyClick(w.view.get(), Qt::Key_Escape);
        EXPECT_FALSE(w.session.draft());
        EXPECT_EQ(w.session.page(), page);
    }
    // Still the two fresh-install items: neither abandoned draft reached the store.
    EXPECT_EQ(w.store->items().size(), 2u);

    // An open menu takes Escape for itself: it closes and the draft stays.
    w.session.setPage(Page::menuBar);
    w.session.beginAdd();
    // On the stack although it has a parent: it is destroyed before `w`, and so takes itself off
    // the view's list of children before the view would delete it.
    QMenu menu(w.view.get());
    menu.addAction(QStringLiteral("CPU"));
    menu.popup(w.view->mapToGlobal(QPoint(400, 300)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(w.session.draft());
}

TEST(MenuBarSettingsView, TheConfirmationRemovesTheItemItWasAskedAbout) {
    Window w;
    // Copies of the ids, because the items they come from are removed and added to below.
    const std::string first = w.store->items()[0].id;
    const std::string second = w.store->items()[1].id;

    // Cancel removes nothing.
    w.session.setSelectedID(second);
    click(part<QAbstractButton>(*w.view, names::listRemove));
    // The click returns with the box open instead of waiting for an answer, so the test can go on
    // and press its buttons.
    QMessageBox* box = confirmation(*w.view);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(w.view->showsDeleteConfirmation());
    // Blocks input to the settings window, yet calls into the session from elsewhere still get
    // through; the steps below make such calls while the box is open.
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text().toStdString(), "Remove menu bar item?");
    EXPECT_EQ(box->informativeText().toStdString(), "You can add its metrics again later.");
    auto& remove = part<QPushButton>(*box, names::removeItem);
    EXPECT_EQ(remove.text().toStdString(), "Remove Item");
    EXPECT_EQ(box->buttonRole(&remove), QMessageBox::DestructiveRole);
    part<QPushButton>(*box, names::cancelRemoval).click();
    w.settle();
    EXPECT_FALSE(w.view->showsDeleteConfirmation());
    EXPECT_EQ(w.store->items().size(), 2u);

    // "Remove Item" removes the selected item, also when the tray opened its editor meanwhile,
    // and closes that editor.
    click(part<QAbstractButton>(*w.view, names::listRemove));
    w.session.beginEdit(second);
    part<QPushButton>(*confirmation(*w.view), names::removeItem).click();
    w.settle();
    EXPECT_FALSE(w.view->showsDeleteConfirmation());
    ASSERT_EQ(w.store->items().size(), 1u);
    EXPECT_EQ(w.store->items()[0].id, first);
    EXPECT_FALSE(w.session.draft());

    // Another item selected while the question is open (the tray's "Edit This Item…"): nothing is
    // removed.
    MenuBarItemConfig disk = testItem({MetricPart::diskFree});
    // With an id of its own the item is added at the back and replaces nothing, which brings the
    // store from one item to two.
    disk.id = MenuBarItemConfig::newItemID();
    ASSERT_TRUE(w.session.save(disk));
    const std::string third = w.store->items().back().id;
    w.session.setSelectedID(first);
    click(part<QAbstractButton>(*w.view, names::listRemove));
    w.session.beginEdit(third);
    part<QPushButton>(*confirmation(*w.view), names::removeItem).click();
    w.settle();
    // `first` was asked about and `third` is selected now; removing either would leave one item,
    // so a count of two shows that both stayed.
    EXPECT_EQ(w.store->items().size(), 2u);
    EXPECT_EQ(w.session.selectedID(), std::optional<std::string>(third));
}

TEST(MenuBarSettingsView, AThemeChangeRecoloursTheHeaderAndTheOpenPage) {
    Window w;
    click(w.tab("general"));
    w.settle();
    const auto cobalt = SettingsColors::of(VexaTheme::cobalt);
    EXPECT_EQ(w.header().palette().color(QPalette::Window), cobalt.accent);
    // Set on the general settings, not on the view, and no events are run before the checks, so
    // the view has to recolour itself and its open page within this call.
    w.h.general->setTheme(VexaTheme::juniper);
    const auto juniper = SettingsColors::of(VexaTheme::juniper);
    EXPECT_EQ(w.view->theme(), VexaTheme::juniper);
    EXPECT_EQ(w.header().palette().color(QPalette::Window), juniper.accent);
    EXPECT_EQ(w.view->palette().color(QPalette::Window), juniper.paper);
    EXPECT_EQ(part<GeneralSettingsView>(*w.view, names::generalPage).theme(), VexaTheme::juniper);
}

// The whole window content on each page in each theme, with live readings and a fixed clock.
TEST(MenuBarSettingsView, Screenshots) {
    // The frame and the windows' clock share one fixed moment, so the pictures do not depend on
    // when the test runs.
    MetricsFrame frame(dateFromSecondsSince1970(1'700'000'000));
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.42;
    frame.memory = MemorySnapshot{};
    frame.memory->total = 16'000'000'000;
    frame.memory->used = 8'100'000'000;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 1'200'000;
    frame.network->bytesOutPerSecond = 56'000;
    installQtTranslator();  // in the words a Linux desktop's user reads
    for (VexaTheme theme : allVexaThemes) {
        Window w(dateFromSecondsSince1970(1'700'000'000));
        w.h.general->setTheme(theme);
        w.h.frame(frame);
        for (const char* page : {"menuBar", "smartReveal", "general", "about"}) {
            click(w.tab(page));
            settleLayout(*w.view);
            const std::string name = std::string("window-") + page + "-" + std::string(toRaw(theme)) + ".png";
            EXPECT_TRUE(saveScreenshot(render(*w.view), name)) << name;
        }
    }
    // The translator is shared by the process, so without this the tests that run later would read
    // the replaced words.
    L10n::setTranslator(nullptr);
}

// The live preview runs while the window has the keyboard: an open menu keeps it running, the
// remove confirmation takes the focus and pauses it until it closes.
TEST(MenuBarSettingsView, ThePreviewFollowsTheWindowThroughMenusAndTheConfirmation) {
    Window w;
    // The view has to hand over its own window. Calling h.frame() or h.showWindow() here would
    // attach the harness's fake window and hide a failure to do so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session.isPreviewActive(); }))
        << "the window it landed in was not handed to the session";

    QMenu menu(w.view.get());
    menu.addAction(QStringLiteral("CPU"));
    menu.popup(w.view->mapToGlobal(QPoint(400, 300)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Lets any focus change that the popup caused arrive, so a preview that stops for it would
    // have stopped by now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.session.isPreviewActive()) << "an open menu stopped the preview";
    menu.close();

    click(part<QAbstractButton>(*w.view, names::listRemove));
    QMessageBox* box = confirmation(*w.view);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.session.isPreviewActive(); }))
        << "the preview ran on behind the confirmation";
    part<QPushButton>(*box, names::cancelRemoval).click();
    Window::settle();
    // Not every window manager gives the focus back once a box closes, so the test asks for it.
    w.view->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.session.isPreviewActive(); }));
}
