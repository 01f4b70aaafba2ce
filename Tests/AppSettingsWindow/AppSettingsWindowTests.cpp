// The delegate's settings window on the offscreen platform: its title, size and buttons, closing
// that only hides it, the first show centred and later ones where the user left it, and Ctrl+,.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>

#include "Tests/Support/SettingsSessionHarness.h"
#include "Vexa/App/AppSettingsWindow.h"
#include "Vexa/Settings/Views/MenuBarSettingsView.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

/// A session on the fresh-install items.
struct Session {
    SessionHarness h;
    BundleInfo bundle;
    Session() { h.start({sessionItem(MenuBarItemConfig::newItemID(), {MetricPart::cpuTotal})}); }
};

}  // namespace

TEST(AppSettingsWindow, APlainFixedWindowThatHidesOnCloseAndComesBackWhereItWas) {
    Session s;
    int asked = 0;
    AppSettingsWindow window(s.h.session, s.h.workspace, s.bundle, [&] { ++asked; });
    QWidget& widget = window.widget();
    EXPECT_FALSE(widget.isVisible()) << "made hidden; shown on request";
    EXPECT_EQ(widget.windowTitle().toStdString(), "Meridune Settings");
    EXPECT_TRUE(widget.isWindow());
    EXPECT_NE(widget.windowType(), Qt::Dialog) << "a dialog would close on Escape";
    const Qt::WindowFlags flags = widget.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(widget.minimumSize(), QSize(744, 584));
    EXPECT_EQ(widget.maximumSize(), QSize(744, 584));
    EXPECT_NE(widget.findChild<MenuBarSettingsView*>(), nullptr);

    window.bringForward();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    EXPECT_EQ(widget.size(), QSize(744, 584));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((widget.frameGeometry().center() - screen.center()).manhattanLength(), 2) << "centred at first show";

    // Ctrl+, in the window asks for the settings again.
    QTest::keyClick(&widget, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);

    // Closing hides the window and keeps it; it comes back where the user left it.
    widget.move(widget.pos() + QPoint(40, 30));
    const QPoint moved = widget.pos();
    EXPECT_TRUE(widget.close());
    EXPECT_FALSE(widget.isVisible());
    window.bringForward();
    EXPECT_TRUE(widget.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
    EXPECT_EQ(widget.pos(), moved);

    // A minimised window is restored.
    widget.showMinimized();
    window.bringForward();
    EXPECT_FALSE(widget.isMinimized());
}
