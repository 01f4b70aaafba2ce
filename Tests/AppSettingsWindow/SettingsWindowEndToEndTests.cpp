// The settings window from the real composition root: the application delegate on this desktop's
// facilities, its tray items on a StatusNotifierWatcher and host of the test's own on the private
// session bus, a configuration folder of its own. Each case runs as a child of this program so its
// settings file, tray items and windows start fresh: offscreen for the window's own behaviour, on a
// virtual X server for the whole road from the tray menu to a new tray item.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Tests/Support/QtStatusNotifierTestHost.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/App/AppDelegate.h"
#include "Vexa/App/QtAppPlatform.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Platform/Qt/TrayMode.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

using namespace vexa;
using vexa::testing::QtStatusNotifierTestHost;
namespace names = vexa::SettingsObjectNames;

namespace {

constexpr char childVariable[] = "MERIDUNE_SETTINGS_CHILD";

void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Generous: on a loaded machine the window and the tray can take many seconds.
constexpr int deadline = 45000;

bool spinUntil(const std::function<bool()>& condition, int timeoutMilliseconds = deadline) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMilliseconds) return false;
        spin(20);
    }
    return true;
}

/// The delegate's settings window, once it exists.
QWidget* settingsWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("settingsWindow")) return widget;
    return nullptr;
}

int settingsWindowCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("settingsWindow")) ++count;
    return count;
}

/// The running program as `main` builds it, launched, its items on the test's host.
struct Running {
    QtStatusNotifierTestHost host;
    std::unique_ptr<QtAppPlatform> platform;
    std::shared_ptr<AppDelegate> delegate;

    explicit Running(std::vector<std::string> arguments = {"meridune"}) {
        QApplication::setQuitOnLastWindowClosed(false);
        EXPECT_TRUE(host.isWatching()) << "no StatusNotifierWatcher of the test's own on the bus";
        platform = std::make_unique<QtAppPlatform>(std::move(arguments));
        delegate = std::make_shared<AppDelegate>(*platform);
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(spinUntil([&] { return host.registeredItems().size() == 2; }))
            << "the fresh-install items did not reach the tray";
    }
    ~Running() {
        delegate->applicationWillTerminate();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Activates a tray item's menu entry through its menu exporter, as a panel does.
    bool chooseFromTrayMenu(const QString& service, const QString& label) {
        const DBusMenuLayoutItem layout = host.menuLayout(service);
        for (const auto& entry : layout.children) {
            if (entry.properties.value(QStringLiteral("label")).toString() == label)
                return host.menuEvent(service, entry.id);
        }
        ADD_FAILURE() << "no entry " << label.toStdString();
        return false;
    }
};

/// Offscreen: the window is made once, comes back after a close, and opens from the panel.
void windowFromTheDelegate() {
    Running app;
    ASSERT_EQ(settingsWindow(), nullptr) << "no window before anyone asks for it";

    // Ctrl+, in the open panel opens the settings window.
    const std::string first = app.delegate->itemStore()->items().front().id;
    ASSERT_TRUE(app.delegate->statusItems()->openPanel(first));
    QWidget* panel = QApplication::activePopupWidget();
    ASSERT_NE(panel, nullptr) << "no panel";
    QTest::keyClick(panel, Qt::Key_Comma, Qt::ControlModifier);
    QWidget* window = settingsWindow();
    ASSERT_NE(window, nullptr) << "Ctrl+, in the panel opened no settings window";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, deadline));
    EXPECT_FALSE(app.delegate->panels()->itemID()) << "the panel closes as with its Settings… button";
    EXPECT_EQ(window->windowTitle().toStdString(), "Meridune Settings");

    // Closed, it is hidden and kept; asked again, the same window comes forward.
    window->close();
    EXPECT_FALSE(window->isVisible());
    app.delegate->showSettings(std::nullopt);
    EXPECT_EQ(settingsWindow(), window);
    EXPECT_EQ(settingsWindowCount(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, deadline));

    // Asked to edit an item, the window shows that item's editor.
    app.delegate->showSettings(first);
    ASSERT_TRUE(app.delegate->settings()->draft());
    EXPECT_EQ(app.delegate->settings()->draft()->id, first);
    EXPECT_EQ(settingsWindowCount(), 1);
}

template <typename T = QWidget>
T* named(QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromUtf8(name));
}

/// A click as a person makes it, in the middle of the widget.
void press(QWidget& widget) { QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center()); }

/// The entry of an open menu with this title, clicked where it is drawn.
bool chooseFromMenu(const QString& title) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    for (QAction* action : menu->actions()) {
        if (action->text() != title) continue;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return true;
    }
    return false;
}

/// The largest pixmap of a tray item as an image (the protocol's ARGB in network byte order).
QImage trayImage(const StatusNotifierPixmaps& pixmaps) {
    if (pixmaps.isEmpty()) return {};
    const auto& large = pixmaps.last();
    QImage image(large.width, large.height, QImage::Format_ARGB32);
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            const auto* p = reinterpret_cast<const uchar*>(large.bytes.constData()) + (y * large.width + x) * 4;
            image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
        }
    }
    return image;
}

void saveShot(const QImage& image, const char* name) {
    const auto folder = vexa::testing::testOutputDir() / "settings";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()))) << name;
}

/// On a virtual X server: the tray menu's "Settings…" opens the window, a CPU item is added in
/// it as a person would, and its tray item appears with a percentage.
void settingsThroughTheTray() {
    installQtTranslator();  // as the program does: the words a Linux desktop's user reads
    Running app({"meridune", "-VexaInterval", "0.5"});
    const QString first = app.host.registeredItems().first();
    ASSERT_TRUE(app.chooseFromTrayMenu(first, QStringLiteral("Settings\u2026")));
    ASSERT_TRUE(spinUntil([] { return settingsWindow() && settingsWindow()->isVisible(); }))
        << "the tray menu's Settings… opened no window";
    QWidget& window = *settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, deadline));
    EXPECT_EQ(window.size(), QSize(744, 584));

    auto* addItem = named<QAbstractButton>(window, names::listAddItem);
    ASSERT_NE(addItem, nullptr);
    press(*addItem);
    ASSERT_TRUE(spinUntil([&] { return named<QWidget>(window, names::itemEditor) != nullptr; }));
    auto* addMetric = named<QAbstractButton>(window, names::editorAddMetric);
    ASSERT_NE(addMetric, nullptr);
    // The button opens its menu in a loop of its own: the entry is chosen from inside it, once the
    // menu is on screen.
    bool chosen = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (!chosen) chosen = chooseFromMenu(QStringLiteral("CPU"));
    });
    chooser.start(50);
    press(*addMetric);
    ASSERT_TRUE(spinUntil([&] { return chosen; })) << "Add Metric offered no CPU";
    chooser.stop();
    auto* save = named<QAbstractButton>(window, names::editorSave);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text().toStdString(), "Add Item");
    ASSERT_TRUE(spinUntil([&] { return save->isEnabled(); }));
    press(*save);

    ASSERT_TRUE(spinUntil([&] { return app.host.registeredItems().size() == 3; }))
        << "no tray item for the new CPU item";
    const QString added = app.host.registeredItems().last();
    EXPECT_TRUE(spinUntil([&] { return app.host.toolTip(added).title.contains('%'); }))
        << "the new item shows no percentage: " << app.host.toolTip(added).title.toStdString();
    EXPECT_EQ(app.delegate->itemStore()->items().size(), 3u);
    EXPECT_FALSE(app.delegate->settings()->draft()) << "the editor closed on Add Item";

    // The window with the new row and its readings painted: the picture once it holds still.
    QImage shot;
    int same = 0;
    spinUntil([&] {
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
        same = now == shot ? same + 1 : 0;
        shot = now;
        return same >= 3;
    });
    saveShot(shot, "settings-end-to-end-window.png");
    const QImage tray = trayImage(app.host.pixmaps(added));
    ASSERT_FALSE(tray.isNull());
    saveShot(tray.scaled(tray.size() * 3), "settings-end-to-end-tray-item.png");
}

/// Starts a virtual X server and returns its display name, or empty.
QString startXvfb(QProcess& server) {
    server.start(QStandardPaths::findExecutable("Xvfb"),
                 {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!server.waitForStarted(5000)) return {};
    QByteArray number;
    spinUntil(
        [&] {
            server.waitForReadyRead(100);
            number += server.readAllStandardOutput();
            return number.contains('\n');
        },
        10000);
    number = number.trimmed();
    return number.isEmpty() ? QString() : ":" + QString::fromLatin1(number);
}

/// Runs one case of this program again as a child in a fresh configuration folder, on `platform`.
void runChild(const char* testName, const QString& qpaPlatform, const QString& display = {}) {
    vexa::testing::TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString root = QString::fromStdString(home.path().string());
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    environment.insert("XDG_DATA_HOME", root + "/data");
    environment.insert("XDG_CACHE_HOME", root + "/cache");
    environment.insert("QT_QPA_PLATFORM", qpaPlatform);
    environment.insert(childVariable, "1");
    environment.remove(trayModeVariable);
    environment.remove("WAYLAND_DISPLAY");
    if (!display.isEmpty()) environment.insert("DISPLAY", display);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + testName});
    ASSERT_TRUE(child.waitForFinished(240000)) << "the child did not finish";
    const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
}

}  // namespace

TEST(SettingsWindowFromTheDelegate, MadeOnceComesBackAfterACloseAndOpensFromThePanel) {
    if (qEnvironmentVariableIsSet(childVariable)) return windowFromTheDelegate();
    runChild("SettingsWindowFromTheDelegate.*", "offscreen");
}

TEST(SettingsWindowEndToEnd, TheTrayMenuOpensTheWindowWhereANewCPUItemReachesTheTray) {
    if (qEnvironmentVariableIsSet(childVariable)) return settingsThroughTheTray();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "needs Xvfb, which scripts/deps installs";
    QProcess server;
    const QString display = startXvfb(server);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb named no display";
    runChild("SettingsWindowEndToEnd.*", "xcb", display);
    server.terminate();
    server.waitForFinished(3000);
}
