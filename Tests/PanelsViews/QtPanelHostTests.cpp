/*
 * Exercises Qt popup panels and screen queries against the primary screen of the running
 * QApplication. Each panel test wraps a fixed-size widget as panel content, hands it to a host in
 * exchange for a window, shows that window beside an anchor rectangle and then inspects the popup
 * through Qt itself. Posted deletions are flushed before a panel test ends, so that its widgets do
 * not linger into the next one. The screen test compares the reported figures with those of
 * QGuiApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <memory>

#include "Vexa/Platform/Qt/QtPanelHost.h"
#include "Vexa/Platform/Qt/QtScreens.h"

using namespace vexa;

namespace {

std::unique_ptr<PanelContent> block(QSize size) {
    auto widget = std::make_unique<QWidget>();
    widget->setFixedSize(size);
    return std::make_unique<QtPanelContent>(std::move(widget));
}

// Objects released with deleteLater() wait for an event loop to delete them. The test bodies never
// enter exec(), so pending deletions are delivered by hand.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

TEST(QtPanelHost, APanelThatGrowsStaysBesideItsAnchorInsideTheScreen) {
    QtPanelHost host;
    auto widget = std::make_unique<QWidget>();
    widget->setFixedSize(300, 200);
    // The raw pointer outlives the move below: ownership passes to the panel content, and the test
    // still needs the widget to resize it.
    QWidget* content = widget.get();
    std::unique_ptr<PanelWindow> window =
        host.createWindow(std::make_unique<QtPanelContent>(std::move(widget)), [](PanelWindow&) {});
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect usable = screen->availableGeometry();
    // An item at the bottom right corner, as in a bar along the bottom.
    const ScreenRect anchor{double(usable.right() - 30), double(usable.bottom() - 23), 24, 24};
    ASSERT_TRUE(window->show(anchor));
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // QRect::right() is the last column inside, hence the + 1. On a 1920x1080 area at the origin
    // the anchor starts at (1889, 1056). A panel 300 wide would overrun there, so its left edge
    // becomes 1620, and its top is 1056 - 200 = 856, which makes it end where the item begins.
    EXPECT_EQ(popup->geometry(), QRect(usable.right() + 1 - 300, usable.bottom() - 23 - 200, 300, 200));

    // The content grows while shown: the panel moves up, still above the item and on the screen.
    content->setFixedSize(300, 350);
    // Qt posts layout requests as events, so they have to be delivered before the new geometry is
    // read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(popup->geometry(), QRect(usable.right() + 1 - 300, usable.bottom() - 23 - 350, 300, 350));
    EXPECT_TRUE(usable.contains(popup->geometry()));
    window->close();
    window.reset();
    flushDeletes();
}

TEST(QtPanelHost, APopupClosesOnEscapeAndReportsItOnce) {
    QtPanelHost host;
    int closes = 0;
    PanelWindow* reported = nullptr;
    std::unique_ptr<PanelWindow> window = host.createWindow(block({300, 200}), [&](PanelWindow& w) {
        ++closes;
        reported = &w;
    });
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect usable = screen->availableGeometry();
    // The item touches the top of the usable area, so there is no room above it and the panel has
    // to find another place on the screen.
    ASSERT_TRUE(window->show({double(usable.center().x()), double(usable.top()), 24, 24}));
    EXPECT_TRUE(window->isShown());
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup->size(), QSize(300, 200));
    EXPECT_TRUE(usable.contains(popup->geometry()));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent() delivers synchronously, so the closing and its callback are over before the next
    // line checks them.
    QApplication::sendEvent(popup, &escape);
    EXPECT_FALSE(window->isShown());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(reported, window.get());

    window.reset();  // destroying a closed window reports nothing more
    flushDeletes();
    EXPECT_EQ(closes, 1);
}

TEST(QtPanelHost, TheCloseCallbackMayDestroyTheWindow) {
    QtPanelHost host;
    std::unique_ptr<PanelWindow> window;
    int closes = 0;
    window = host.createWindow(block({100, 100}), [&](PanelWindow&) {
        ++closes;
        // This frees the window from inside its own close(), so close() must not touch the object
        // once it has reported.
        window.reset();
    });
    ASSERT_TRUE(window->show({10, 10, 20, 20}));
    window->close();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(closes, 1);
    flushDeletes();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(QtScreens, ReportsTheApplicationsScreens) {
    QtScreens screens;
    auto main = screens.mainScreen();
    ASSERT_TRUE(main);
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(main->frame.width, geometry.width());
    EXPECT_LE(main->availableGeometry.height, main->frame.height);
    EXPECT_FALSE(screens.screens().empty());
    // Device pixels of the primary display become its desktop coordinates.
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // With a ratio of 2 the input is (80, 40) and 48 device pixels wide, which gives (40, 20) and
    // a width of 24.
    const ScreenRect converted = QtScreens::fromDevicePixels(QRect(int(40 * ratio), int(20 * ratio), 48, 48));
    // The expected figures hold only for a primary display at the desktop's origin, where no
    // offset enters them.
    ASSERT_EQ(geometry.topLeft(), QPoint(0, 0));
    EXPECT_DOUBLE_EQ(converted.x, 40);
    EXPECT_DOUBLE_EQ(converted.y, 20);
    EXPECT_DOUBLE_EQ(converted.width, 48 / ratio);
}
