// Runs the tray backends against real panels: a virtual X server with an X11 tray (trayer, tint2,
// lxpanel) or a StatusNotifierItem host (MATE's and XFCE's panels), and this test program started
// again on that display to put the fresh-install items in the panel. The screenshots are left for a
// person as tray-<host>-<variant>.png; ink, contrast and cropping are checked in pixels.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/QtKeepingStatusBar.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/Platform/Qt/QtPanelHost.h"
#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/Platform/Qt/TrayInk.h"
#include "Vexa/Platform/Qt/X11Session.h"
#include "Vexa/StatusItems/StatusDrawingImage.h"
#include "Vexa/StatusItems/StatusItemController.h"

using namespace vexa;
using vexa::testing::KeepingStatusBar;

namespace {

/// Where the tray has put the bar's icons on the screen, those it has embedded so far.
std::vector<ScreenRect> iconFrames(const KeepingStatusBar& bar) {
    std::vector<ScreenRect> known;
    for (StatusItem* item : bar.items) {
        if (auto f = item->button()->frameOnScreen()) known.push_back(*f);
    }
    return known;
}

constexpr char childVariable[] = "MERIDUNE_TRAY_CHILD";
// The least contrast a reading needs against its panel (the usual rule for small text).
constexpr double legibleContrast = 4.5;

QString childName() { return qEnvironmentVariable(childVariable); }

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

/// How long a screenshot waits for the panel to settle; a loaded machine can take many seconds.
constexpr int settleDeadline = 45000;

/// The screen once it holds still, the same in five grabs in a row 150 ms apart, and `ready` for
/// what the test checks; a null image when that does not come within the deadline.
QImage settledScreen(const std::function<bool(const QImage&)>& ready = {}) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage last, settled;
    int same = 0;
    spinUntil(
        [&] {
            spin(150);
            const QImage now = screen->grabWindow(0).toImage();
            same = now == last ? same + 1 : 0;
            last = now;
            if (same < 4 || (ready && !ready(now))) return false;
            settled = now;
            return true;
        },
        settleDeadline);
    return settled;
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
            30000);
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

/// Ink stands out from the panel, on the side of the ink the panel calls for: on a gradient the
/// panel's own darker or lighter band is not taken for it.
bool isInk(const QColor& c, const QColor& background) {
    const bool lighter = contrastRatio(c, Qt::black) > contrastRatio(background, Qt::black);
    return contrastRatio(c, background) >= 2 && lighter == (trayInkAgainst(background) == TrayInk::light);
}

bool similar(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 24;
}

/// The rows where an icon window's two edge columns differ: there the reading runs into an edge,
/// since the panel behind it is the same colour all along a row.
std::vector<int> rowsTouchingTheEdges(const QImage& image, const QRect& window) {
    std::vector<int> rows;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        if (!similar(image.pixel(window.left(), y), image.pixel(window.right(), y))) rows.push_back(y);
    }
    return rows;
}

/// Columns of `area` with ink against each row's own panel colour (its first column's), so a
/// panel shaded from top to bottom is not taken for ink.
std::optional<std::pair<int, int>> inkColumnsAgainstRows(const QImage& image, const QRect& area, const QColor& ink) {
    int left = INT_MAX, right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QColor row = image.pixelColor(area.left(), y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (contrastRatio(c, row) < 2 || contrastRatio(c, ink) > contrastRatio(row, ink)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (right < 0) return std::nullopt;
    return std::make_pair(left, right);
}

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

/// The contrast of the item's ink against the panel: its most contrasting pixel that has company,
/// so one stray pixel does not pass for a reading.
double inkContrast(const QImage& image, const QRect& area, const QColor& background) {
    std::vector<double> contrasts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            contrasts.push_back(contrastRatio(image.pixelColor(x, y), background));
        }
    }
    if (contrasts.size() < 8) return 1;
    std::sort(contrasts.begin(), contrasts.end(), std::greater<>());
    return contrasts[7];
}

/// The panel's colour under an icon window: the middle shade of its first and last columns,
/// which no reading may reach. (Around the window may lie the bare screen: a tray as wide as its
/// icons ends right there.)
QColor backgroundUnder(const QImage& image, const QRect& window) {
    std::vector<QColor> edge;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        for (int x : {window.left(), window.right()}) {
            if (image.rect().contains(x, y)) edge.push_back(image.pixelColor(x, y));
        }
    }
    if (edge.empty()) return Qt::gray;
    std::sort(edge.begin(), edge.end(), [](const QColor& a, const QColor& b) {
        return contrastRatio(a, Qt::black) < contrastRatio(b, Qt::black);
    });
    return edge[edge.size() / 2];
}

/// What a screenshot check found, printed for the report.
void report(const QString& name, const QColor& background, double contrast) {
    std::printf("%s: panel %s, ink contrast %.1f:1\n", qPrintable(name), qPrintable(background.name()), contrast);
    std::fflush(stdout);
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
    void move(int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x), std::int16_t(y), 0);
        xcb_flush(c_);
        spin(100);
    }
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

/// How an X11 tray gives the icons room.
enum class Room { asked, square };

/// Child on an X11 tray's display: XEmbed icons at their own width where the tray gives it, the
/// square drawing where it keeps them square; legible ink on the panel either way.
void putFreshInstallItemsInTheX11Tray(Room room, bool clicks) {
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

    auto frames = [&] { return iconFrames(bar); };
    ASSERT_TRUE(spinUntil([&] { return frames().size() == 2; }, settleDeadline)) << "the tray did not embed both icons";
    // The picture once the tray has given the icons their final place and size (a tray that keeps
    // them square narrows them after embedding) and both show their ink on the panel.
    std::vector<ScreenRect> placed = frames();
    const QImage shot = settledScreen([&](const QImage& now) {
        const auto known = frames();
        const bool moved = !(known == placed);
        placed = known;
        if (moved || placed.size() != 2) return false;
        return std::all_of(placed.begin(), placed.end(), [&](const ScreenRect& f) {
            const QRect window(int(f.x), int(f.y), int(f.width), int(f.height));
            const QColor ink = trayInkColour(trayInkAgainst(backgroundUnder(now, window)));
            return inkColumnsAgainstRows(now, window, ink).has_value();
        });
    });
    ASSERT_FALSE(shot.isNull()) << "the tray's icons did not settle in place with their ink";
    QRect strip;
    for (const auto& f : placed) strip |= QRect(int(f.x), int(f.y), int(f.width), int(f.height));
    const int reach = strip.height();
    save(shot.copy(strip.adjusted(-reach, -4, reach, 4).intersected(shot.rect())),
         qPrintable("tray-" + childName() + ".png"), 4);

    EXPECT_FALSE(placed[0] == placed[1]);
    for (const auto& f : placed) {
        const QRect window(int(f.x), int(f.y), int(f.width), int(f.height));
        if (room == Room::asked) {
            // The tray gave each icon the width it asked for, and the readings use it rather than
            // a square in the middle.
            EXPECT_GT(f.width, f.height * 2) << "an icon squeezed to " << f.width << "×" << f.height;
        } else {
            EXPECT_LE(f.width, f.height * 5 / 4) << "this tray was expected to keep its icons square";
        }
        const QColor background = backgroundUnder(shot, window);
        const double contrast = inkContrast(shot, window, background);
        report(childName(), background, contrast);
        EXPECT_GE(contrast, legibleContrast) << "ink barely shows on " << background.name().toStdString();
        // The reading lies inside its window: the window's edges show only the panel, and the
        // reading fills most of the width between them.
        const auto touching = rowsTouchingTheEdges(shot, window);
        EXPECT_TRUE(touching.empty()) << "ink cut at an edge of the icon at " << f.x << "," << f.y << " " << f.width
                                      << "×" << f.height << ", row " << touching.front();
        const auto ink = inkColumnsAgainstRows(shot, window, trayInkColour(trayInkAgainst(background)));
        ASSERT_TRUE(ink.has_value()) << "an icon without ink at x " << f.x;
        EXPECT_GT(ink->second - ink->first + 1, int(f.width * (room == Room::asked ? 0.7 : 0.6)))
            << "ink of an icon at x " << f.x;
    }
    if (!clicks) {
        controller.stop();
        return;
    }

    // Control held on the keyboard reaches a click the application never saw the key for.
    FakeInput input;
    EXPECT_EQ(x11ControlHeld(), std::optional<bool>(false));
    input.control(true);
    EXPECT_EQ(x11ControlHeld(), std::optional<bool>(true));
    const ScreenRect target = placed[0];
    input.click(int(target.x + target.width / 2), int(target.y + target.height / 2));
    input.control(false);
    EXPECT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }, settleDeadline))
        << "Control-click opened no menu";
    EXPECT_EQ(panels, 0);
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    spin(200);
    input.click(int(target.x + target.width / 2), int(target.y + target.height / 2));
    EXPECT_TRUE(spinUntil([&] { return panels == 1; }, settleDeadline)) << "a plain click opened no panel";

    // Resting on an icon shows its reading as a tooltip, as a panel's own icons do.
    input.move(int(target.x + target.width / 2), int(target.y + target.height * 3));
    input.move(int(target.x + target.width / 2), int(target.y + target.height / 2));
    EXPECT_TRUE(spinUntil([] { return QToolTip::isVisible() && QToolTip::text().contains(QStringLiteral("42%")); },
                          settleDeadline))
        << "no tooltip over the icon";
    controller.stop();
}

/// Child on a StatusNotifierItem host's display: the panel draws the items from their pixmaps.
void putFreshInstallItemsInAStatusNotifierPanel(TrayMode expected) {
    KeepingStatusBar bar;
    EXPECT_EQ(bar.tray.mode(), expected) << "the watcher's owner was not recognised";
    // The panel may still be laying out its plugins on a busy machine: the picture before the
    // items is one that holds still, so nothing of the panel's own counts as the items' change.
    const QImage before = settledScreen();
    ASSERT_FALSE(before.isNull()) << "the panel did not hold still before the items came";

    vexa::testing::FakeDefaults defaults;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    auto controller = std::make_unique<StatusItemController>(store, bar, Clock::system(), Locale{}, statusDrawingImage);
    controller->update(freshReadings());

    // The panel shows the items once it has read them: wait for both to be listed, then until the
    // picture holds still with something new on it.
    // A plain property read: a QDBusInterface would build (and keep) a meta-object of the watcher.
    const auto registered = [] {
        QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return qsizetype(-1);
        return reply.arguments().first().value<QDBusVariant>().variant().toStringList().size();
    };
    ASSERT_TRUE(spinUntil([&] { return registered() == 2; }, settleDeadline))
        << "the items did not register with the watcher";
    QImage after = settledScreen([&](const QImage& now) { return now != before; });
    const bool shown = !after.isNull();
    if (!shown) after = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // The whole screen, so a failure can be judged too.
    after.save(QString::fromStdString(
        (vexa::testing::testOutputDir() / ("tray-" + childName().toStdString() + "-screen.png")).string()));
    ASSERT_TRUE(shown) << "the panel showed no items";

    // The panel's own pictures change too (its clock turns a minute): what belongs to the items is
    // what also goes once they leave the panel again.
    controller->stop();
    controller.reset();
    ASSERT_TRUE(spinUntil([&] { return registered() == 0; }, settleDeadline)) << "the items did not leave the watcher";
    const QImage without = settledScreen([&](const QImage& now) { return now != after; });
    ASSERT_FALSE(without.isNull()) << "the panel did not take the items away";
    QRect changed;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            const QRgb pixel = after.pixel(x, y);
            if (pixel != before.pixel(x, y) && pixel != without.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(changed.isEmpty()) << "the panel showed no items";
    save(after.copy(changed.adjusted(-8, -4, 8, 4).intersected(after.rect())),
         qPrintable("tray-" + childName() + ".png"), 3);
    // What the panel showed there before the items came.
    const QColor background = dominantColour(before.copy(changed)).value_or(QColor(Qt::gray));
    const double contrast = inkContrast(after, changed, background);
    report(childName(), background, contrast);
    EXPECT_GE(contrast, legibleContrast) << "ink barely shows on " << background.name().toStdString();
    const auto ink = inkColumns(after, changed, background);
    ASSERT_TRUE(ink.has_value());
    const int height = changed.height();
    if (expected == TrayMode::square) {
        // Two squares, each with one reading inside it.
        EXPECT_LE(changed.width(), 4 * height + 16) << "items wider than two squares";
    } else {
        // Two wide items side by side: far wider than two squares of the panel's height.
        EXPECT_GT(ink->second - ink->first + 1, 4 * height)
            << "items " << ink->second - ink->first + 1 << " pixels wide in a " << height << "-pixel row";
    }
    // Nothing of the items lies outside the panel that holds them: the top row of the screen.
    EXPECT_LT(changed.bottom(), 60) << "the items drew outside the panel";
}

/// Starts a virtual X server and returns its display name, or empty.
QString startXvfb(Helper& server, const char* size) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    // Without -noreset the server starts afresh whenever its last client leaves, refusing clients
    // meanwhile and dropping the root window's properties: the panels' helpers come one at a time.
    server.process.start(xvfb, {"-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp", "-noreset"});
    if (!server.process.waitForStarted(5000)) return {};
    const QByteArray number = server.firstLine();
    return number.isEmpty() ? QString() : ":" + QString::fromLatin1(number);
}

/// A desktop of the test's own: a virtual X server, a folder for the panel's settings and caches,
/// optionally a session bus, and the panel's programs, all ended with it.
struct Desktop {
    Helper server;
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<Helper>> programs;

    ~Desktop() {
        // The panel before the bus and the server it talks to.
        while (!programs.empty()) programs.pop_back();
    }

    /// Starts the server; false (after a failed assertion) when it does not come up.
    void start() {
        ASSERT_TRUE(home.isValid());
        const QString display = startXvfb(server, "1024x200x24");
        ASSERT_FALSE(display.isEmpty()) << "Xvfb named no display";
        environment.insert("DISPLAY", display);
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("XDG_RUNTIME_DIR", home.path());
        environment.insert("GSETTINGS_BACKEND", "memory");
        environment.insert("NO_AT_BRIDGE", "1");
        // Without a session bus there is no StatusNotifierWatcher: items embed in the X11 tray.
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("GTK_THEME");
        environment.remove(trayModeVariable);
        environment.remove(trayInkVariable);
    }

    Helper& run(const QString& program, const QStringList& arguments) {
        programs.push_back(std::make_unique<Helper>());
        Helper& helper = *programs.back();
        helper.process.setProcessEnvironment(environment);
        helper.process.start(program, arguments);
        return helper;
    }

    /// Panels that wait for a window manager find the root window naming itself as one.
    void pretendWindowManager() {
        Helper& info = run("xwininfo", {"-root"});
        ASSERT_TRUE(info.process.waitForFinished(30000));
        const QString text = QString::fromLatin1(info.process.readAllStandardOutput());
        const auto at = text.indexOf(QStringLiteral("Window id: "));
        ASSERT_GE(at, 0) << text.toStdString();
        const QString root = text.mid(at + 11).section(' ', 0, 0);
        Helper& set =
            run("xprop", {"-root", "-f", "_NET_SUPPORTING_WM_CHECK", "32x", "-set", "_NET_SUPPORTING_WM_CHECK", root});
        ASSERT_TRUE(set.process.waitForFinished(30000));
        ASSERT_EQ(set.process.exitCode(), 0) << set.process.readAllStandardError().toStdString();
    }

    /// A session bus whose services (the panel's applets, its settings daemon) see this desktop.
    void startBus() {
        Helper& daemon =
            run(QStandardPaths::findExecutable("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon.process.waitForStarted(5000));
        const QString address = QString::fromLatin1(daemon.firstLine());
        ASSERT_FALSE(address.isEmpty()) << "the bus named no address";
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        Helper& activation = run("dbus-update-activation-environment",
                                 {"DISPLAY", "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                  "XDG_RUNTIME_DIR", "GSETTINGS_BACKEND", "NO_AT_BRIDGE"});
        ASSERT_TRUE(activation.process.waitForFinished(30000));
        ASSERT_EQ(activation.process.exitCode(), 0);
    }

    /// Waits until someone owns the StatusNotifierWatcher.
    void waitForWatcher() {
        ASSERT_TRUE(spinUntil(
            [&] {
                Helper& probe =
                    run("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                      "org.freedesktop.DBus.GetNameOwner", "string:org.kde.StatusNotifierWatcher"});
                probe.process.waitForFinished(30000);
                const bool owned = probe.process.exitCode() == 0;
                programs.pop_back();
                return owned;
            },
            settleDeadline))
            << "the panel's notification area did not start";
    }

    /// Waits until a dock window of at least this size is on the screen (the panel is up).
    void waitForPanel() {
        ASSERT_TRUE(spinUntil(
            [&] {
                Helper& tree = run("xwininfo", {"-root", "-children"});
                tree.process.waitForFinished(30000);
                const QString text = QString::fromLatin1(tree.process.readAllStandardOutput());
                programs.pop_back();
                // A panel row spans the screen's width.
                return text.contains(QRegularExpression(QStringLiteral("\\s1024x\\d+\\+0\\+")));
            },
            settleDeadline))
            << "the panel did not come up";
        // The child waits for the panel's first layout and paint: it takes its pictures once the
        // screen holds still.
    }

    /// Runs this test again as the child named `name` on this desktop and checks it passed.
    void runChild(const char* testName, const QString& name) {
        Helper app;
        QProcessEnvironment child = environment;
        child.insert("QT_QPA_PLATFORM", "xcb");
        child.insert(childVariable, name);
        app.process.setProcessEnvironment(child);
        app.process.setProcessChannelMode(QProcess::MergedChannels);
        app.process.start(QCoreApplication::applicationFilePath(),
                          {QString("--gtest_filter=") + testName, "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(app.process.waitForFinished(240000));
        const QString output = QString::fromLocal8Bit(app.process.readAll());
        // The figures the child found, for the test's log.
        for (const QString& line : output.split('\n')) {
            if (line.startsWith(name + ": ")) std::printf("%s\n", qPrintable(line));
        }
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(app.process.exitCode(), 0) << output.toStdString();
    }
};

bool haveAll(std::initializer_list<const char*> programs) {
    return std::all_of(programs.begin(), programs.end(),
                       [](const char* p) { return !QStandardPaths::findExecutable(p).isEmpty(); });
}

/// trayer on an X server of its own, with its background in `tint`.
void runTrayer(const char* testName, const QString& name, const char* tint) {
    if (!haveAll({"Xvfb", "trayer"})) GTEST_SKIP() << "needs Xvfb and trayer, which scripts/deps installs";
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    // Tinted as a "transparent" tray over the bare screen, the tint wholly opaque.
    desktop.run("trayer", {"--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32",
                           "--transparent", "true", "--alpha", "0", "--tint", tint, "--SetDockType", "true"});
    // The child's icons dock whenever the tray comes up, and it waits for them to settle there.
    desktop.runChild(testName, name);
}

const QString xfceLayout = QStringLiteral("/etc/xdg/xfce4/panel/default.xml");

/// xfce4-panel's default layout as a first start writes it, without the dialog that offers it.
bool writeXfceDefaultLayout(const Desktop& desktop) {
    const QString channels = desktop.home.path() + "/config/xfce4/xfconf/xfce-perchannel-xml";
    return QDir().mkpath(channels) && QFile::copy(xfceLayout, channels + "/xfce4-panel.xml");
}

/// MATE's panel with the GTK theme given, on a bus of its own: its notification area owns the
/// StatusNotifierWatcher.
void runMate(const char* testName, const QString& name, const char* gtkTheme) {
    if (!haveAll({"Xvfb", "mate-panel", "dbus-daemon", "xwininfo"})) {
        GTEST_SKIP() << "needs Xvfb, mate-panel and x11-utils, which scripts/deps installs";
    }
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    desktop.environment.insert("GTK_THEME", gtkTheme);
    ASSERT_NO_FATAL_FAILURE(desktop.startBus());
    desktop.run("mate-panel", {});
    ASSERT_NO_FATAL_FAILURE(desktop.waitForWatcher());
    ASSERT_NO_FATAL_FAILURE(desktop.waitForPanel());
    // The child inherits no theme: it must find the panel's colours on the panel.
    desktop.environment.remove("GTK_THEME");
    desktop.runChild(testName, name);
}

}  // namespace

TEST(TrayScreenshot, TrayerGreyGivesTheWideItemsTheirWidthDarkInkAndClicks) {
    if (!childName().isEmpty()) return putFreshInstallItemsInTheX11Tray(Room::asked, true);
    runTrayer("TrayScreenshot.TrayerGreyGivesTheWideItemsTheirWidthDarkInkAndClicks", "trayer-grey", "0xdddddd");
}

TEST(TrayScreenshot, TrayerWithADarkTintGetsLightInk) {
    if (!childName().isEmpty()) return putFreshInstallItemsInTheX11Tray(Room::asked, false);
    runTrayer("TrayScreenshot.TrayerWithADarkTintGetsLightInk", "trayer-dark", "0x202020");
}

TEST(TrayScreenshot, Tint2KeepsIconsSquareAndGetsTheSquareReading) {
    if (!childName().isEmpty()) return putFreshInstallItemsInTheX11Tray(Room::square, false);
    if (!haveAll({"Xvfb", "tint2", "xprop", "xwininfo"})) GTEST_SKIP() << "needs Xvfb, tint2 and x11-utils";
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    ASSERT_NO_FATAL_FAILURE(desktop.pretendWindowManager());
    desktop.run("tint2", {});  // its default configuration
    ASSERT_NO_FATAL_FAILURE(desktop.waitForPanel());
    desktop.runChild("TrayScreenshot.Tint2KeepsIconsSquareAndGetsTheSquareReading", "tint2-default");
}

TEST(TrayScreenshot, LxpanelKeepsIconsSquareAndGetsTheSquareReading) {
    if (!childName().isEmpty()) return putFreshInstallItemsInTheX11Tray(Room::square, false);
    if (!haveAll({"Xvfb", "lxpanel", "xwininfo"})) GTEST_SKIP() << "needs Xvfb, lxpanel and x11-utils";
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    desktop.run("lxpanel", {});  // its default profile
    ASSERT_NO_FATAL_FAILURE(desktop.waitForPanel());
    desktop.runChild("TrayScreenshot.LxpanelKeepsIconsSquareAndGetsTheSquareReading", "lxpanel-default");
}

TEST(TrayScreenshot, MatesPanelWithALightThemeShowsWideItemsInDarkInk) {
    if (!childName().isEmpty()) return putFreshInstallItemsInAStatusNotifierPanel(TrayMode::wide);
    runMate("TrayScreenshot.MatesPanelWithALightThemeShowsWideItemsInDarkInk", "mate-light", "Adwaita");
}

TEST(TrayScreenshot, MatesPanelWithADarkThemeShowsWideItemsInLightInk) {
    if (!childName().isEmpty()) return putFreshInstallItemsInAStatusNotifierPanel(TrayMode::wide);
    runMate("TrayScreenshot.MatesPanelWithADarkThemeShowsWideItemsInLightInk", "mate-dark", "Adwaita:dark");
}

TEST(TrayScreenshot, XfcesDefaultPanelShowsSquareReadingsInLightInk) {
    if (!childName().isEmpty()) return putFreshInstallItemsInAStatusNotifierPanel(TrayMode::square);
    if (!haveAll({"Xvfb", "xfce4-panel", "dbus-daemon", "xprop", "xwininfo"})) {
        GTEST_SKIP() << "needs Xvfb, xfce4-panel and x11-utils";
    }
    if (!QFileInfo::exists(xfceLayout)) GTEST_SKIP() << "xfce4-panel's default layout is not installed";
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    ASSERT_TRUE(writeXfceDefaultLayout(desktop));
    ASSERT_NO_FATAL_FAILURE(desktop.pretendWindowManager());
    ASSERT_NO_FATAL_FAILURE(desktop.startBus());
    desktop.run("xfce4-panel", {});
    ASSERT_NO_FATAL_FAILURE(desktop.waitForWatcher());
    ASSERT_NO_FATAL_FAILURE(desktop.waitForPanel());
    desktop.runChild("TrayScreenshot.XfcesDefaultPanelShowsSquareReadingsInLightInk", "xfce-default");
}

namespace {

/// Where `after` differs from `before`.
QRect changedRegion(const QImage& before, const QImage& after) {
    QRect changed;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) != before.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        }
    }
    return changed;
}

/// Child on MATE's display: a click on an item opens the panel under it on a top panel, above it on
/// a bottom one, whatever point the panel passes with the click.
void openThePanelFromAnItemOnMate(bool bottomPanel) {
    KeepingStatusBar bar;
    ASSERT_EQ(bar.tray.mode(), TrayMode::wide);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage before = settledScreen();

    vexa::testing::FakeDefaults defaults;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    StatusItemController controller(store, bar, Clock::system(), Locale{}, statusDrawingImage);
    QtPanelHost host;
    std::unique_ptr<PanelWindow> window;
    std::optional<ScreenRect> anchor;
    controller.onPanel = [&](const MenuBarItemConfig&, StatusButton* button, bool) {
        anchor = button ? button->frameOnScreen() : std::nullopt;
        if (!anchor) return false;
        auto content = std::make_unique<QWidget>();
        content->setFixedSize(160, 60);
        window = host.createWindow(std::make_unique<QtPanelContent>(std::move(content)), {});
        return window->show(*anchor);
    };
    controller.update(freshReadings());

    // Both items shown, in the panel along the edge this test put it on.
    QRect items;
    const QImage after = settledScreen([&](const QImage& now) {
        items = changedRegion(before, now);
        return items.width() > 0 && (bottomPanel ? items.top() > screen->geometry().height() / 2
                                                 : items.bottom() < screen->geometry().height() / 2);
    });
    after.save(QString::fromStdString(
        (vexa::testing::testOutputDir() / ("tray-" + childName().toStdString() + "-screen.png")).string()));
    ASSERT_GT(items.width(), 0) << "the panel showed no items";
    ASSERT_EQ(bottomPanel, items.top() > screen->geometry().height() / 2) << "the items are not on the panel's edge";

    // A person clicks the first item (the grab is in the server's pixels, the pointer too).
    FakeInput input;
    const QPoint click(items.left() + items.height(), items.top() + items.height() / 4);
    input.click(click.x(), click.y());
    ASSERT_TRUE(spinUntil([&] { return window && window->isShown(); }, 10000)) << "the click opened no panel";
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    spin(300);
    // The panel's frame in the server's pixels, as the grab and the click are.
    const double ratio = screen->devicePixelRatio();
    const QRect logical = popup->frameGeometry();
    const QRect panel(QPoint(int(logical.x() * ratio), int(logical.y() * ratio)), logical.size() * ratio);
    const QImage shot = screen->grabWindow(0).toImage();
    shot.save(QString::fromStdString(
        (vexa::testing::testOutputDir() / ("tray-" + childName().toStdString() + "-panel.png")).string()));
    std::printf("%s: items %d,%d %dx%d, clicked %d,%d, anchor %.0f,%.0f, panel %d,%d %dx%d\n", qPrintable(childName()),
                items.x(), items.y(), items.width(), items.height(), click.x(), click.y(), anchor->x, anchor->y,
                panel.x(), panel.y(), panel.width(), panel.height());
    std::fflush(stdout);

    // Under (or above) the item it belongs to: across the clicked point, hanging from the panel.
    EXPECT_LE(panel.left(), click.x()) << "the panel opened left of the item";
    EXPECT_GE(panel.right(), click.x()) << "the panel opened right of the item";
    if (bottomPanel) {
        EXPECT_LE(panel.bottom(), items.top()) << "the panel covers the items";
        EXPECT_GE(panel.bottom(), items.top() - 16) << "the panel does not reach down to the items' panel";
    } else {
        EXPECT_GE(panel.top(), items.bottom()) << "the panel covers the items";
        EXPECT_LE(panel.top(), items.bottom() + 16) << "the panel does not reach up to the items' panel";
    }
    window->close();
    controller.stop();
}

/// Child on an X11 tray along the bottom: resting on an icon shows its tooltip above the icons.
void showATooltipOffTheIcons() {
    vexa::testing::FakeDefaults defaults;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    KeepingStatusBar bar;
    ASSERT_EQ(bar.tray.mode(), TrayMode::xembed);
    StatusItemController controller(store, bar, Clock::system(), Locale{}, statusDrawingImage);
    controller.update(freshReadings());
    auto frames = [&] { return iconFrames(bar); };
    ASSERT_TRUE(spinUntil([&] { return frames().size() == 2; }, 10000)) << "the tray did not embed both icons";
    // The icons in their places: the frames hold still for a while.
    std::vector<ScreenRect> placed;
    int still = 0;
    spinUntil(
        [&] {
            spin(150);
            const auto now = frames();
            still = now == placed ? still + 1 : 0;
            placed = now;
            return still >= 5;
        },
        15000);
    QRect icons;
    for (const auto& f : placed) icons |= QRect(int(f.x), int(f.y), int(f.width), int(f.height));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_GT(icons.top(), screen->geometry().height() / 2) << "this tray was expected along the bottom";

    // The pointer comes to rest on the first icon, as a person's does (the server's pixels).
    FakeInput input;
    const double ratio = screen->devicePixelRatio();
    const ScreenRect target = placed[0];
    const int x = int((target.x + target.width / 2) * ratio), y = int((target.y + target.height / 2) * ratio);
    input.move(x, int(y - target.height * 3 * ratio));
    input.move(x, y);
    ASSERT_TRUE(
        spinUntil([] { return QToolTip::isVisible() && QToolTip::text().contains(QStringLiteral("42%")); }, 5000))
        << "no tooltip over the icon";
    QWidget* tip = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
            }
            return tip != nullptr;
        },
        5000));
    spin(300);
    const QRect where = tip->frameGeometry();
    const QImage shot = screen->grabWindow(0).toImage();
    shot.save(QString::fromStdString(
        (vexa::testing::testOutputDir() / ("tray-" + childName().toStdString() + "-tooltip.png")).string()));
    std::printf("%s: icons %d,%d %dx%d, tooltip %d,%d %dx%d\n", qPrintable(childName()), icons.x(), icons.y(),
                icons.width(), icons.height(), where.x(), where.y(), where.width(), where.height());
    std::fflush(stdout);
    EXPECT_FALSE(where.intersects(icons)) << "the tooltip covers the icons";
    EXPECT_LE(where.bottom(), icons.top()) << "the tooltip is not above the icons";
    EXPECT_TRUE(screen->geometry().contains(where)) << "the tooltip left the screen";
    controller.stop();
}

/// MATE's panel with its notification area on the top or the bottom edge; the settings live in a
/// key file, so the panel can be moved the way a person's settings tool would.
void runMateAt(const char* testName, const QString& name, const char* gtkTheme, bool bottomPanel, int scale = 1) {
    if (!haveAll({"Xvfb", "mate-panel", "dbus-daemon", "xwininfo", "gsettings"})) {
        GTEST_SKIP() << "needs Xvfb, mate-panel and x11-utils, which scripts/deps installs";
    }
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    desktop.environment.insert("GTK_THEME", gtkTheme);
    desktop.environment.insert("GSETTINGS_BACKEND", "keyfile");
    ASSERT_NO_FATAL_FAILURE(desktop.startBus());
    if (scale != 1) desktop.environment.insert("GDK_SCALE", QString::number(scale));
    desktop.run("mate-panel", {});
    desktop.environment.remove("GDK_SCALE");
    ASSERT_NO_FATAL_FAILURE(desktop.waitForWatcher());
    ASSERT_NO_FATAL_FAILURE(desktop.waitForPanel());
    if (bottomPanel) {
        const auto windows = [&] {
            Helper& tree = desktop.run("xwininfo", {"-root", "-children"});
            tree.process.waitForFinished(5000);
            const QString text = QString::fromLatin1(tree.process.readAllStandardOutput());
            desktop.programs.pop_back();
            return text;
        };
        // The window of the panel along the top, which holds the notification area.
        const auto top = QRegularExpression(QStringLiteral(R"((0x[0-9a-f]+) "Top Panel")")).match(windows());
        ASSERT_TRUE(top.hasMatch()) << "no top panel";
        // The two panels of the default layout change places: the notification area goes down.
        const auto place = [&](const char* topEdge, const char* bottomEdge) {
            for (const auto& [panel, edge] : {std::pair{"top", topEdge}, std::pair{"bottom", bottomEdge}}) {
                Helper& set = desktop.run(
                    "gsettings",
                    {"set", QStringLiteral("org.mate.panel.toplevel:/org/mate/panel/toplevels/%1/").arg(panel),
                     "orientation", edge});
                ASSERT_TRUE(set.process.waitForFinished(30000));
                ASSERT_EQ(set.process.exitCode(), 0) << set.process.readAllStandardError().toStdString();
            }
        };
        // Until that window lies along the bottom. A panel still starting up can miss a change of
        // its settings: then the layout is put back and changed again.
        const QRegularExpression moved(top.captured(1) + QStringLiteral(R"( .*\s1024x\d+\+0\+(\d+))"));
        const auto atBottom = [&] {
            const auto at = moved.match(windows());
            return at.hasMatch() && at.captured(1).toInt() > 100;
        };
        bool down = false;
        for (int attempt = 0; attempt < 4 && !down; ++attempt) {
            if (attempt > 0) {
                ASSERT_NO_FATAL_FAILURE(place("top", "bottom"));
            }
            ASSERT_NO_FATAL_FAILURE(place("bottom", "top"));
            down = spinUntil(atBottom, 10000);
        }
        ASSERT_TRUE(down) << "the notification area's panel did not move to the bottom:\n" << windows().toStdString();
    }
    desktop.environment.remove("GTK_THEME");
    desktop.environment.insert("GSETTINGS_BACKEND", "memory");
    if (scale != 1) desktop.environment.insert("QT_SCALE_FACTOR", QString::number(scale));
    desktop.runChild(testName, name);
}

}  // namespace

TEST(TrayScreenshot, OnMatesTopPanelAClickOpensThePanelUnderTheItem) {
    if (!childName().isEmpty()) return openThePanelFromAnItemOnMate(false);
    runMateAt("TrayScreenshot.OnMatesTopPanelAClickOpensThePanelUnderTheItem", "mate-top-click", "Adwaita", false);
}

TEST(TrayScreenshot, OnMatesBottomPanelAClickOpensThePanelAboveTheItem) {
    if (!childName().isEmpty()) return openThePanelFromAnItemOnMate(true);
    runMateAt("TrayScreenshot.OnMatesBottomPanelAClickOpensThePanelAboveTheItem", "mate-bottom-click", "Adwaita:dark",
              true);
}

TEST(TrayScreenshot, OnMatesBottomPanelAtScale2AClickOpensThePanelAboveTheItem) {
    if (!childName().isEmpty()) return openThePanelFromAnItemOnMate(true);
    runMateAt("TrayScreenshot.OnMatesBottomPanelAtScale2AClickOpensThePanelAboveTheItem", "mate-bottom-click-2",
              "Adwaita", true, 2);
}

TEST(TrayScreenshot, Tint2AlongTheBottomShowsTheTooltipAboveTheIcons) {
    if (!childName().isEmpty()) return showATooltipOffTheIcons();
    if (!haveAll({"Xvfb", "tint2", "xprop", "xwininfo"})) GTEST_SKIP() << "needs Xvfb, tint2 and x11-utils";
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    ASSERT_NO_FATAL_FAILURE(desktop.pretendWindowManager());
    desktop.run("tint2", {});  // its default configuration: a panel along the bottom
    ASSERT_NO_FATAL_FAILURE(desktop.waitForPanel());
    desktop.runChild("TrayScreenshot.Tint2AlongTheBottomShowsTheTooltipAboveTheIcons", "tint2-tooltip");
}

TEST(TrayScreenshot, TrayerAlongTheBottomAtScale2ShowsTheTooltipAboveTheIcons) {
    if (!childName().isEmpty()) return showATooltipOffTheIcons();
    if (!haveAll({"Xvfb", "trayer"})) GTEST_SKIP() << "needs Xvfb and trayer, which scripts/deps installs";
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    desktop.run("trayer", {"--edge", "bottom", "--align", "left", "--widthtype", "request", "--height", "48",
                           "--transparent", "true", "--alpha", "0", "--tint", "0xdddddd", "--SetDockType", "true"});
    // The icons dock whenever the tray announces itself.
    desktop.environment.insert("QT_SCALE_FACTOR", "2");
    desktop.runChild("TrayScreenshot.TrayerAlongTheBottomAtScale2ShowsTheTooltipAboveTheIcons", "trayer-bottom-2");
}

namespace {

/// The screen once it has held still for a few looks; null when it does not within the deadline.
QImage steadyScreen(int deadlineMilliseconds) {
    QImage last;
    int still = 0;
    const bool steady = spinUntil(
        [&] {
            spin(150);
            const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 4;
        },
        deadlineMilliseconds);
    return steady ? last : QImage();
}

/// Where the items showed up between two pictures: the pixels that changed clearly (not the
/// rounding of a blended image onto the panel), in groups of columns apart by 8 unchanged ones; of
/// these the rightmost that holds strokes of our `ink`. What else the panel moved to make room (a
/// pager's desktops) lies to its left and a clock that ticked meanwhile holds no pure ink.
QRect itemsDrawnBetween(const QImage& before, const QImage& after, TrayInk ink) {
    const QRgb inkColour = trayInkColour(ink).rgb();
    QRect items, group;
    int inkPixels = 0, gap = 0;
    const auto close = [&] {
        if (group.width() > 2 && inkPixels >= 8) items = group;
        group = {};
        inkPixels = 0;
    };
    for (int x = 0; x < after.width(); ++x) {
        bool changed = false;
        for (int y = 0; y < after.height(); ++y) {
            if (similar(after.pixel(x, y), before.pixel(x, y))) continue;
            changed = true;
            group |= QRect(x, y, 1, 1);
            if (similar(after.pixel(x, y), inkColour)) ++inkPixels;
        }
        gap = changed ? 0 : gap + 1;
        if (gap >= 8) close();
    }
    close();
    return items;
}

/// One state of a panel switched while the items are on it: the commands that put it there (none
/// for the state it starts in) and the ink the items then need.
struct PanelState {
    const char* name;
    std::vector<QStringList> commands;
    TrayInk ink;
};

/// Child on a panel whose background is switched through its own settings while the items are on
/// it: each time the items must turn legible on what the panel now shows.
void followAPanelSwitchedWhileShown(TrayMode mode, const std::vector<PanelState>& states) {
    KeepingStatusBar bar;
    ASSERT_EQ(bar.tray.mode(), mode);
    const QImage before = steadyScreen(15000);
    ASSERT_FALSE(before.isNull()) << "the panel never held still";

    vexa::testing::FakeDefaults defaults;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    StatusItemController controller(store, bar, Clock::system(), Locale{}, statusDrawingImage);
    controller.update(freshReadings());
    // Where the items are: what changed once the panel showed them.
    QRect items;
    ASSERT_TRUE(spinUntil(
        [&] {
            const QImage now = steadyScreen(5000);
            if (now.isNull()) return false;
            items = itemsDrawnBetween(before, now, states.front().ink);
            return items.width() > 0;
        },
        20000))
        << "the panel showed no items";

    for (const PanelState& phase : states) {
        for (const QStringList& command : phase.commands) {
            ASSERT_EQ(QProcess::execute(command.first(), command.mid(1)), 0) << command.join(' ').toStdString();
        }
        QElapsedTimer sinceSwitch;
        sinceSwitch.start();
        // Settled: the panel shows the new background and the items are legible on it, and the
        // screen holds still so that no half-painted frame counts.
        QImage shot;
        QColor panel;
        double contrast = 1;
        const bool settled = spinUntil(
            [&] {
                shot = steadyScreen(5000);
                if (shot.isNull()) return false;
                panel = dominantColour(shot.copy(items)).value_or(QColor(Qt::gray));
                contrast = inkContrast(shot, items, panel);
                return trayInkAgainst(panel) == phase.ink && contrast >= legibleContrast;
            },
            15000);
        const QString name = childName() + "-" + phase.name;
        if (!shot.isNull()) {
            save(shot.copy(items.adjusted(-40, -4, 40, 4).intersected(shot.rect())),
                 qPrintable("tray-" + name + ".png"), 3);
            // The whole screen too, so a failure can be judged.
            shot.save(QString::fromStdString(
                (vexa::testing::testOutputDir() / ("tray-" + name.toStdString() + "-screen.png")).string()));
        }
        std::printf("%s: %s: panel %s, ink contrast %.1f:1, settled %lld ms after the switch\n",
                    qPrintable(childName()), phase.name, qPrintable(panel.name()), contrast, sinceSwitch.elapsed());
        std::fflush(stdout);
        EXPECT_TRUE(settled) << phase.name << ": ink at " << contrast << ":1 on " << panel.name().toStdString();
    }
    controller.stop();
}

/// Waits until a window manager has announced itself on the root window.
void waitForWindowManager(Desktop& desktop, const char* windowManager) {
    ASSERT_TRUE(spinUntil(
        [&] {
            Helper& check = desktop.run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            check.process.waitForFinished(5000);
            const bool managed = check.process.readAllStandardOutput().contains("window id");
            desktop.programs.pop_back();
            return managed;
        },
        20000))
        << windowManager << " did not start";
}

/// MATE's panel under a window manager, with its settings in a store that other programs (the
/// test's `gsettings`) can change while it runs.
void runMateUnder(const char* testName, const QString& name, const char* windowManager) {
    if (!haveAll({"Xvfb", "mate-panel", "dbus-daemon", "xwininfo", "xprop", "gsettings", windowManager})) {
        GTEST_SKIP() << "needs Xvfb, mate-panel, x11-utils, gsettings and " << windowManager
                     << ", which scripts/deps installs";
    }
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    desktop.environment.insert("GTK_THEME", "Adwaita");
    desktop.environment.insert("GSETTINGS_BACKEND", "dconf");
    ASSERT_NO_FATAL_FAILURE(desktop.startBus());
    desktop.run(windowManager, {});
    ASSERT_NO_FATAL_FAILURE(waitForWindowManager(desktop, windowManager));
    desktop.run("mate-panel", {});
    ASSERT_NO_FATAL_FAILURE(desktop.waitForWatcher());
    ASSERT_NO_FATAL_FAILURE(desktop.waitForPanel());
    desktop.environment.remove("GTK_THEME");
    desktop.runChild(testName, name);
}

/// The top MATE panel made dark with a colour of its own, then given back its light theme's.
std::vector<PanelState> mateLightDarkLight() {
    const QString background =
        QStringLiteral("org.mate.panel.toplevel.background:/org/mate/panel/toplevels/top/background/");
    return {
        {"light", {}, TrayInk::dark},
        {"dark",
         {{"gsettings", "set", background, "color", "rgb(43,43,43)"},
          {"gsettings", "set", background, "type", "color"}},
         TrayInk::light},
        {"light-again", {{"gsettings", "set", background, "type", "none"}}, TrayInk::dark},
    };
}

}  // namespace

TEST(TrayScreenshot, MatesPanelSwitchedLightDarkLightUnderMarcoKeepsTheInkLegible) {
    if (!childName().isEmpty()) return followAPanelSwitchedWhileShown(TrayMode::wide, mateLightDarkLight());
    runMateUnder("TrayScreenshot.MatesPanelSwitchedLightDarkLightUnderMarcoKeepsTheInkLegible", "mate-switch-marco",
                 "marco");
}

TEST(TrayScreenshot, MatesPanelSwitchedLightDarkLightUnderOpenboxKeepsTheInkLegible) {
    if (!childName().isEmpty()) return followAPanelSwitchedWhileShown(TrayMode::wide, mateLightDarkLight());
    runMateUnder("TrayScreenshot.MatesPanelSwitchedLightDarkLightUnderOpenboxKeepsTheInkLegible", "mate-switch-openbox",
                 "openbox");
}

TEST(TrayScreenshot, XfcesPanelSwitchedOutOfAndBackIntoDarkModeUnderXfwmKeepsTheInkLegible) {
    const auto darkMode = [](const char* on) {
        return QStringList{"xfconf-query", "-c", "xfce4-panel", "-p", "/panels/dark-mode", "-s", on};
    };
    if (!childName().isEmpty()) {
        // The tray keeps advertising the dark mode's light text: the panel's pixels must win.
        return followAPanelSwitchedWhileShown(TrayMode::square, {{"dark", {}, TrayInk::light},
                                                                 {"light", {darkMode("false")}, TrayInk::dark},
                                                                 {"dark-again", {darkMode("true")}, TrayInk::light}});
    }
    if (!haveAll({"Xvfb", "xfce4-panel", "xfwm4", "xfconf-query", "dbus-daemon", "xprop", "xwininfo"})) {
        GTEST_SKIP() << "needs Xvfb, xfce4-panel, xfwm4, xfconf and x11-utils, which scripts/deps installs";
    }
    if (!QFileInfo::exists(xfceLayout)) GTEST_SKIP() << "xfce4-panel's default layout is not installed";
    Desktop desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    ASSERT_TRUE(writeXfceDefaultLayout(desktop));
    ASSERT_NO_FATAL_FAILURE(desktop.startBus());
    desktop.run("xfwm4", {});
    ASSERT_NO_FATAL_FAILURE(waitForWindowManager(desktop, "xfwm4"));
    desktop.run("xfce4-panel", {});
    ASSERT_NO_FATAL_FAILURE(desktop.waitForWatcher());
    ASSERT_NO_FATAL_FAILURE(desktop.waitForPanel());
    desktop.runChild("TrayScreenshot.XfcesPanelSwitchedOutOfAndBackIntoDarkModeUnderXfwmKeepsTheInkLegible",
                     "xfce-switch-xfwm4");
}
