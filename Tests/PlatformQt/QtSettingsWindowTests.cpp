/*
 * Drives real Qt windows and checks which events the settings window adapter raises for them, in
 * which order and how often. A recorder subscribes to the events and keeps their names; each check
 * takes the names heard so far, so the next one starts from an empty list. Focus changes depend on
 * the desktop, so some checks drop them before comparing.
 */
#include "Vexa/Platform/Qt/QtSettingsWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

namespace vexa {
namespace {

using Event = SettingsWindow::Event;

/// Everything one adapter raises, by name, in order.
struct Recorder {
    // The callbacks hold `this`, so a recorder must stay where it was built.
    explicit Recorder(SettingsWindow& window) {
        const std::pair<Event, const char*> names[] = {
            {Event::becameKey, "key"},          {Event::resignedKey, "resigned"}, {Event::deminiaturized, "restored"},
            {Event::miniaturized, "minimised"}, {Event::willClose, "closing"},
        };
        for (const auto& [event, name] : names) {
            observations.push_back(window.observe(event, [this, name = name] { heard.emplace_back(name); }));
        }
    }
    std::vector<std::string> take() { return std::exchange(heard, {}); }

    std::vector<std::string> heard;
    // Declared after `heard`, so it is destroyed first, while the list the callbacks write to
    // still exists.
    std::vector<Observation> observations;
};

// Activation is only a request; the focus change arrives as events, so the loop has to run before
// a check.
void activate(QWidget& window) {
    window.activateWindow();
    QApplication::processEvents();
}

TEST(QtSettingsWindow, ReportsFocusMinimisingAndClosingOfItsWindow) {
    QWidget window;
    window.resize(320, 200);
    QWidget other;
    other.resize(100, 100);
    QtSettingsWindow adapter(&window);
    Recorder recorder(adapter);
    EXPECT_EQ(adapter.widget(), &window);
    EXPECT_FALSE(adapter.isVisible());

    window.show();
    activate(window);
    EXPECT_TRUE(adapter.isVisible());
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"key"});

    other.show();
    activate(other);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"resigned"});
    activate(window);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"key"});

    // The desktop may move the focus along with the minimising; the state changes are what count.
    const auto states = [&] {
        QApplication::processEvents();
        auto heard = recorder.take();
        std::erase_if(heard, [](const std::string& s) { return s == "key" || s == "resigned"; });
        return heard;
    };
    window.showMinimized();
    // Qt itself still counts a minimised window as visible; the adapter does not.
    EXPECT_FALSE(adapter.isVisible());
    EXPECT_EQ(states(), std::vector<std::string>{"minimised"});
    window.showNormal();
    EXPECT_TRUE(adapter.isVisible());
    EXPECT_EQ(states(), std::vector<std::string>{"restored"});

    window.close();
    EXPECT_FALSE(adapter.isVisible());
    // No events are processed in between: closing is reported from within close() itself.
    auto heard = recorder.take();
    std::erase(heard, "resigned");
    EXPECT_EQ(heard, std::vector<std::string>{"closing"});

    // Other windows' events are not this window's (the closed window may lose the focus late).
    activate(other);
    other.close();
    heard = recorder.take();
    std::erase(heard, "resigned");
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(heard.empty()) << heard.front();
}

TEST(QtSettingsWindow, AWindowThatIsDestroyedClosesAndIsNoLongerVisible) {
    auto window = std::make_unique<QWidget>();
    window->show();
    QtSettingsWindow adapter(window.get());
    Recorder recorder(adapter);

    // The window goes without close() being called, yet its end is reported once, and from then on
    // widget() is null.
    window.reset();
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"closing"});
    EXPECT_FALSE(adapter.isVisible());
    EXPECT_EQ(adapter.widget(), nullptr);
}

TEST(QtSettingsWindow, AnAdapterThatGoesAwayTellsItsFollowersOnceThatTheWindowClosed) {
    QWidget window;
    window.show();
    std::vector<std::string> heard;
    // Declared outside the block so that the subscription is still there when the adapter is
    // destroyed.
    Observation observation;
    {
        QtSettingsWindow adapter(&window);
        observation = adapter.observe(Event::willClose, [&] { heard.emplace_back("closing"); });
    }
    EXPECT_EQ(heard, std::vector<std::string>{"closing"});

    // One that saw the window close already says nothing more, and the window lives on unwatched.
    heard.clear();
    {
        QtSettingsWindow adapter(&window);
        observation = adapter.observe(Event::willClose, [&] { heard.emplace_back("closing"); });
        // Closing raises the event here; the adapter's destruction right after must not raise it a
        // second time.
        window.close();
    }
    EXPECT_EQ(heard, std::vector<std::string>{"closing"});
    // With the adapter gone, showing and closing the window again must leave the count at 1.
    window.show();
    window.close();
    EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace vexa
