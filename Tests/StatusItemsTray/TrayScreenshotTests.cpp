// Runs the tray backends against real panels: a virtual X server with an X11 tray (trayer) or
// MATE's panel, and this test program started again on that display to put the fresh-install
// items in the panel. The screenshots are left for a person; the widths are checked in pixels.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/QtKeepingStatusBar.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/Platform/Qt/X11Session.h"
#include "Vexa/Settings/MenuBarItemStore.h"
#include "Vexa/StatusItems/StatusDrawingImage.h"
#include "Vexa/StatusItems/StatusItemController.h"

using namespace vexa;
using vexa::testing::KeepingStatusBar;

namespace {

constexpr char childVariable[] = "MERIDUNE_TRAY_CHILD";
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
    /// The first line the program prints, or empty when none comes in time.
    QByteArray firstLine() {
        QByteArray text;
        spinUntil(
            [&] {
                process.waitForReadyRead(100);
                text += process.readAllStandardOutput();
                return text.contains('\n');
            },
            10000);
        return text.left(text.indexOf('\n')).trimmed();
    }
};

/// The readings of the fresh-install items, so a person can judge "42%" at panel size.
MetricsFrame freshReadings() {
    MetricsFrame frame(Clock::system().now());
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.42;
    frame.memory = MemorySnapshot{};
    frame.memory->used = 8'100'000'000;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 1'200'000;
    frame.network->bytesOutPerSecond = 56'000;
    return frame;
}

bool isInk(const QColor& c, const QColor& background) { return std::abs(c.lightness() - background.lightness()) > 60; }

/// The leftmost and rightmost columns with ink inside `area`; none without ink.
std::optional<std::pair<int, int>> inkColumns(const QImage& image, const QRect& area, const QColor& background) {
    int left = INT_MAX, right = -1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (!isInk(image.pixelColor(x, y), background)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (right < 0) return std::nullopt;
    return std::make_pair(left, right);
}

void save(const QImage& strip, const char* name, int enlargement) {
    ASSERT_TRUE(strip.save(QString::fromStdString((vexa::testing::testOutputDir() / name).string())));
    const std::string enlarged = std::string(name).replace(std::string(name).size() - 4, 4, "-enlarged.png");
    ASSERT_TRUE(strip.scaled(strip.size() * enlargement, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(QString::fromStdString((vexa::testing::testOutputDir() / enlarged).string())));
}

/// X11 input as a person would make it: XTest presses keys and buttons on the server.
class FakeInput {
public:
    FakeInput() : c_(x11Connection()) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        control_ = keycodeOf(0xffe3);  // Control_L
    }
    void control(bool down) { send(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, control_); }
    void click(int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x), std::int16_t(y), 0);
        send(XCB_BUTTON_PRESS, 1);
        send(XCB_BUTTON_RELEASE, 1);
    }

private:
    void send(std::uint8_t type, std::uint8_t detail) {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_flush(c_);
        spin(100);
    }
    std::uint8_t keycodeOf(std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, std::uint8_t(count)), nullptr);
        std::uint8_t found = 0;
        if (reply) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            for (int i = 0; i < count * reply->keysyms_per_keycode && !found; ++i) {
                if (syms[i] == keysym) found = std::uint8_t(setup->min_keycode + i / reply->keysyms_per_keycode);
            }
            std::free(reply);
        }
        return found;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    std::uint8_t control_ = 0;
};

/// Child on trayer's display: XEmbed icons at their own width, and Control read from the server.
void putFreshInstallItemsInTheX11Tray() {
    vexa::testing::FakeDefaults defaults;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    ASSERT_EQ(store->items().size(), 2u);
    KeepingStatusBar bar;
    ASSERT_EQ(bar.tray.mode(), TrayMode::xembed);
    StatusItemController controller(store, bar, Clock::system(), Locale{}, statusDrawingImage);
    int panels = 0;
    controller.onPanel = [&](const MenuBarItemConfig&, StatusButton*, bool) { return ++panels, true; };
    ASSERT_EQ(bar.items.size(), 2u);
    controller.update(freshReadings());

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
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    QRect strip;
    for (const auto& f : placed) strip |= QRect(int(f.x), int(f.y), int(f.width), int(f.height));
    save(shot.copy(strip.adjusted(-1, -1, 1, 1).intersected(shot.rect())), "tray-fresh-install.png", 4);

    EXPECT_FALSE(placed[0] == placed[1]);
    for (const auto& f : placed) {
        // The tray gave each icon the width it asked for, and the readings use it rather than a
        // square in the middle.
        EXPECT_GT(f.width, f.height * 2) << "an icon squeezed to " << f.width << "×" << f.height;
        const auto ink = inkColumns(shot, QRect(int(f.x), int(f.y), int(f.width), int(f.height)), trayBackground);
        ASSERT_TRUE(ink.has_value()) << "an icon without ink at x " << f.x;
        EXPECT_GT(ink->second - ink->first + 1, int(f.width * 0.7)) << "ink of an icon at x " << f.x;
    }

    // Control held on the keyboard reaches a click the application never saw the key for.
    FakeInput input;
    EXPECT_EQ(x11ControlHeld(), std::optional<bool>(false));
    input.control(true);
    EXPECT_EQ(x11ControlHeld(), std::optional<bool>(true));
    const ScreenRect target = placed[0];
    input.click(int(target.x + target.width / 2), int(target.y + target.height / 2));
    input.control(false);
    EXPECT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
        << "Control-click opened no menu";
    EXPECT_EQ(panels, 0);
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    spin(200);
    input.click(int(target.x + target.width / 2), int(target.y + target.height / 2));
    EXPECT_TRUE(spinUntil([&] { return panels == 1; }, 5000)) << "a plain click opened no panel";
    controller.stop();
}

/// Child on MATE's display: StatusNotifierItems, which the panel draws at their own width.
void putFreshInstallItemsInMatesPanel() {
    KeepingStatusBar bar;
    EXPECT_EQ(bar.tray.mode(), TrayMode::wide) << "the watcher's owner was not taken for MATE's";
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage before = screen->grabWindow(0).toImage();

    vexa::testing::FakeDefaults defaults;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    StatusItemController controller(store, bar, Clock::system(), Locale{}, statusDrawingImage);
    controller.update(freshReadings());

    // The panel shows the items once it has read them: wait for both to be listed, then until the
    // picture has stopped changing for a while.
    // A plain property read: a QDBusInterface would build (and keep) a meta-object of the watcher.
    const auto registered = [] {
        QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return qsizetype(-1);
        return reply.arguments().first().value<QDBusVariant>().variant().toStringList().size();
    };
    ASSERT_TRUE(spinUntil([&] { return registered() == 2; }, 10000))
        << "the items did not register with MATE's watcher";
    QImage after;
    QRect changed;
    int steady = 0;
    const bool shown = spinUntil(
        [&] {
            spin(150);
            const QImage now = screen->grabWindow(0).toImage();
            steady = now == after ? steady + 1 : 0;
            after = now;
            if (steady < 5) return false;
            changed = {};
            for (int y = 0; y < after.height(); ++y) {
                for (int x = 0; x < after.width(); ++x) {
                    if (after.pixel(x, y) != before.pixel(x, y)) changed |= QRect(x, y, 1, 1);
                }
            }
            return changed.width() > 0;
        },
        15000);
    // The whole screen, so a failure can be judged too.
    after.save(QString::fromStdString((vexa::testing::testOutputDir() / "tray-mate-screen.png").string()));
    ASSERT_TRUE(shown) << "MATE's panel showed no items";
    save(after.copy(changed.adjusted(-4, -4, 4, 4).intersected(after.rect())), "tray-mate-panel.png", 3);
    // Panel row of the change (its top rows, where the items sit).
    const QColor background = after.pixelColor(changed.left() - 2 >= 0 ? changed.left() - 2 : 0, changed.center().y());
    const auto ink = inkColumns(after, changed, background);
    ASSERT_TRUE(ink.has_value());
    const int height = changed.height();
    // Two wide items side by side: far wider than two squares of the panel's height.
    EXPECT_GT(ink->second - ink->first + 1, 4 * height)
        << "items " << ink->second - ink->first + 1 << " pixels wide in a " << height << "-pixel row";
    controller.stop();
}

/// Starts a virtual X server and returns its display name, or empty.
QString startXvfb(Helper& server, const char* size) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    server.process.start(xvfb, {"-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp"});
    if (!server.process.waitForStarted(5000)) return {};
    const QByteArray number = server.firstLine();
    return number.isEmpty() ? QString() : ":" + QString::fromLatin1(number);
}

/// Runs this test again as the child on `environment`'s display and checks it passed.
void runChild(QProcessEnvironment environment, const char* testName) {
    Helper app;
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(childVariable, "1");
    app.process.setProcessEnvironment(environment);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(QCoreApplication::applicationFilePath(),
                      {QString("--gtest_filter=") + testName, "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(app.process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(app.process.readAll());
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(app.process.exitCode(), 0) << output.toStdString();
}

}  // namespace

TEST(TrayScreenshot, FreshInstallItemsShowAtFullWidthInAnX11Tray) {
    if (qEnvironmentVariableIsSet(childVariable)) {
        putFreshInstallItemsInTheX11Tray();
        return;
    }
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || trayer.isEmpty()) {
        GTEST_SKIP() << "needs Xvfb and trayer, which scripts/deps installs";
    }
    Helper server;
    const QString display = startXvfb(server, "480x96x24");
    ASSERT_FALSE(display.isEmpty()) << "Xvfb named no display";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    // Without a session bus there is no StatusNotifierWatcher: the items embed in the X11 tray.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove(trayModeVariable);

    Helper tray;
    tray.process.setProcessEnvironment(environment);
    tray.process.start(trayer, {"--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32",
                                "--transparent", "false", "--tint", "0xdddddd", "--SetDockType", "true"});
    ASSERT_TRUE(tray.process.waitForStarted(5000));
    runChild(environment, "TrayScreenshot.FreshInstallItemsShowAtFullWidthInAnX11Tray");
}

TEST(TrayScreenshot, FreshInstallItemsShowAtFullWidthInMatesPanel) {
    if (qEnvironmentVariableIsSet(childVariable)) {
        putFreshInstallItemsInMatesPanel();
        return;
    }
    const QString panel = QStandardPaths::findExecutable("mate-panel");
    const QString bus = QStandardPaths::findExecutable("dbus-daemon");
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || panel.isEmpty() || bus.isEmpty()) {
        GTEST_SKIP() << "needs Xvfb and mate-panel, which scripts/deps installs";
    }
    Helper server;
    const QString display = startXvfb(server, "640x96x24");
    ASSERT_FALSE(display.isEmpty()) << "Xvfb named no display";

    // The panel's settings, caches and applets stay in a folder of the test's own, on a bus of its
    // own: the applets the bus starts end with it.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("GSETTINGS_BACKEND", "memory");
    environment.insert("NO_AT_BRIDGE", "1");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove(trayModeVariable);

    Helper daemon;
    daemon.process.setProcessEnvironment(environment);
    daemon.process.start(bus, {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.process.waitForStarted(5000));
    const QString address = QString::fromLatin1(daemon.firstLine());
    ASSERT_FALSE(address.isEmpty()) << "the bus named no address";
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);

    // The panel's applets are started by the bus: they need the display and settings too.
    Helper activation;
    activation.process.setProcessEnvironment(environment);
    activation.process.start("dbus-update-activation-environment",
                             {"DISPLAY", "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                              "XDG_RUNTIME_DIR", "GSETTINGS_BACKEND", "NO_AT_BRIDGE"});
    ASSERT_TRUE(activation.process.waitForFinished(10000));
    ASSERT_EQ(activation.process.exitCode(), 0);

    Helper mate;
    mate.process.setProcessEnvironment(environment);
    mate.process.start(panel, {});
    ASSERT_TRUE(mate.process.waitForStarted(5000));
    // The watcher belongs to the notification area, which the panel starts with its applets.
    Helper probe;
    probe.process.setProcessEnvironment(environment);
    ASSERT_TRUE(spinUntil(
        [&] {
            probe.process.start("dbus-send",
                                {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                 "org.freedesktop.DBus.GetNameOwner", "string:org.kde.StatusNotifierWatcher"});
            probe.process.waitForFinished(5000);
            return probe.process.exitCode() == 0;
        },
        20000))
        << "MATE's notification area did not start";
    spin(1000);  // the panel's first layout
    runChild(environment, "TrayScreenshot.FreshInstallItemsShowAtFullWidthInMatesPanel");
}
