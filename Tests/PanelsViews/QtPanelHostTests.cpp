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

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

TEST(QtPanelHost, PlacesThePanelUnderTheAnchorAndKeepsItOnTheScreen) {
    const QRect screen(0, 0, 1440, 900);
    const QRect usable(0, 28, 1440, 872);
    const QSize size(300, 400);
    struct Case {
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        {{700, 2, 24, 24}, {562, 26}},     // centred under the button
        {{1420, 2, 20, 24}, {1140, 26}},   // pushed in from the right edge
        {{0, 2, 20, 24}, {0, 26}},         // and from the left
        {{700, 27, 2, 2}, {551, 29}},      // the fallback anchor: just below the bar
        {{700, 870, 24, 24}, {562, 470}},  // a bar at the bottom: above the button
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtPanelHost::placement(c.anchor, size, c.anchor.top() < 20 ? screen : usable), c.expected)
            << c.anchor.x() << "," << c.anchor.y();
    // Taller than the screen: kept at the top of the usable area.
    EXPECT_EQ(QtPanelHost::placement({700, 2, 24, 24}, QSize(300, 2000), usable), QPoint(562, 28));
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
    ASSERT_TRUE(window->show({double(usable.center().x()), double(usable.top()), 24, 24}));
    EXPECT_TRUE(window->isShown());
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup->size(), QSize(300, 200));
    EXPECT_TRUE(usable.contains(popup->geometry()));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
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
}
