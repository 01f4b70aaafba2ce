// Runs the tray backend against a real X11 system tray: a virtual X server with a small tray host,
// and this test program started again on that display to put the fresh-install items in the tray.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/Settings/MenuBarItemStore.h"
#include "Vexa/StatusItems/StatusDrawingImage.h"
#include "Vexa/StatusItems/StatusItemController.h"

using namespace vexa;

namespace {

constexpr char childVariable[] = "MERIDUNE_TRAY_CHILD";
constexpr char testName[] = "TrayScreenshot.FreshInstallItemsShowTwoTrayIcons";
constexpr char screenshotName[] = "tray-fresh-install.png";
constexpr char enlargedName[] = "tray-fresh-install-enlarged.png";
// The tray host's background, so the icons' ink can be told from it.
const QColor trayBackground(0xdd, 0xdd, 0xdd);

void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMilliseconds) return false;
        spin(50);
    }
    return true;
}

/// A helper program that is ended, by its own process, when the test is done with it.
struct Helper {
    QProcess process;
    ~Helper() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

/// Forwards to the tray backend and keeps the items it made, to ask their buttons where they are.
class KeepingStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> createItem(double length) override {
        auto item = tray.createItem(length);
        items.push_back(item.get());
        return item;
    }
    Observation observeAccessibilityDisplayOptions(std::function<void()> changed) override {
        return tray.observeAccessibilityDisplayOptions(std::move(changed));
    }
    void terminateApplication() override {}

    QtStatusBar tray;
    std::vector<StatusItem*> items;
};

int inkPixels(const QImage& image, const ScreenRect& frame) {
    int ink = 0;
    for (int y = int(frame.y); y < int(frame.y + frame.height) && y < image.height(); ++y) {
        for (int x = int(frame.x); x < int(frame.x + frame.width) && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - trayBackground.lightness()) > 60) ++ink;
        }
    }
    return ink;
}

void putFreshInstallItemsInTheTray() {
    ASSERT_TRUE(spinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "no system tray on " << qgetenv("DISPLAY").constData();

    vexa::testing::FakeDefaults defaults;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    ASSERT_EQ(store->items().size(), 2u);
    KeepingStatusBar bar;
    StatusItemController controller(store, bar, Clock::system(), Locale{}, statusDrawingImage);
    ASSERT_EQ(bar.items.size(), 2u);

    // Readings rather than dashes, so a person can judge the text at tray size.
    MetricsFrame frame(Clock::system().now());
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.23;
    frame.memory = MemorySnapshot{};
    frame.memory->used = 8'100'000'000;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 1'200'000;
    frame.network->bytesOutPerSecond = 56'000;
    controller.update(frame);

    auto frames = [&] {
        std::vector<ScreenRect> known;
        for (StatusItem* item : bar.items) {
            if (auto f = item->button()->frameOnScreen()) known.push_back(*f);
        }
        return known;
    };
    ASSERT_TRUE(spinUntil([&] { return frames().size() == 2; }, 10000)) << "the tray did not embed both icons";
    spin(500);  // let the tray host paint

    const auto placed = frames();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    // The tray strip, rather than the whole empty screen.
    QRect strip;
    for (const auto& f : placed) strip |= QRect(int(f.x), int(f.y), int(f.width), int(f.height));
    strip = strip.adjusted(-1, -1, 1, 1).intersected(shot.rect());
    const QImage trayStrip = shot.copy(strip);
    const auto path = vexa::testing::testOutputDir() / screenshotName;
    ASSERT_TRUE(trayStrip.save(QString::fromStdString(path.string())));
    // The tray gives each icon a square slot, so the wide images come out small: an enlarged copy
    // lets a person read them.
    const auto enlarged = vexa::testing::testOutputDir() / enlargedName;
    ASSERT_TRUE(trayStrip.scaled(trayStrip.size() * 6, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(QString::fromStdString(enlarged.string())));

    EXPECT_FALSE(placed[0] == placed[1]);
    for (const auto& f : placed) EXPECT_GT(inkPixels(shot, f), 8) << "an icon without ink at x " << f.x;
    controller.stop();
}

}  // namespace

TEST(TrayScreenshot, FreshInstallItemsShowTwoTrayIcons) {
    if (qEnvironmentVariableIsSet(childVariable)) {
        putFreshInstallItemsInTheTray();
        return;
    }

    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (xvfb.isEmpty() || trayer.isEmpty()) GTEST_SKIP() << "needs Xvfb and trayer, which scripts/deps installs";

    Helper server;
    server.process.start(xvfb, {"-displayfd", "1", "-screen", "0", "320x96x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.process.waitForStarted(5000));
    QByteArray number;
    ASSERT_TRUE(spinUntil(
        [&] {
            server.process.waitForReadyRead(100);
            number += server.process.readAllStandardOutput();
            return number.contains('\n');
        },
        10000))
        << "Xvfb named no display";
    const QString display = ":" + QString::fromLatin1(number.trimmed());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    // Without a session bus Qt embeds its icons in the X11 tray rather than asking a D-Bus watcher.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("WAYLAND_DISPLAY");

    Helper tray;
    tray.process.setProcessEnvironment(environment);
    tray.process.start(trayer, {"--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32",
                                "--transparent", "false", "--tint", "0xdddddd", "--SetDockType", "true"});
    ASSERT_TRUE(tray.process.waitForStarted(5000));

    Helper app;
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(childVariable, "1");
    app.process.setProcessEnvironment(environment);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + testName});
    ASSERT_TRUE(app.process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(app.process.readAll());
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(app.process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString((vexa::testing::testOutputDir() / screenshotName).string())));
}
