// The StatusNotifierItem backend on a private session bus, against a watcher and host of our own
// that reads what each item publishes and calls it as a panel would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/QtKeepingStatusBar.h"
#include "Tests/Support/QtStatusNotifierTestHost.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/Platform/Qt/TrayImages.h"
#include "Vexa/Platform/Qt/TrayInk.h"
#include "Vexa/StatusItems/StatusDrawingImage.h"
#include "Vexa/StatusItems/StatusItemController.h"

using namespace vexa;
using vexa::testing::KeepingStatusBar;
using vexa::testing::QtStatusNotifierTestHost;

namespace {

/// A wide template image with some ink, and the readings it shows.
std::shared_ptr<const QtStatusImage> wideImage(const std::vector<std::string>& readings, int inkColumns = 40) {
    // The canvas is 160 by 48 pixels with a block of ink in rows 10 to 37, starting at column 10.
    // The default 40 columns end at 49. An inkColumns above 150 would run past the right edge.
    QImage image(160, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 10; y < 38; ++y) {
        for (int x = 10; x < 10 + inkColumns; ++x) image.setPixelColor(x, y, Qt::black);
    }
    // At a ratio of 2 the image measures 80 by 24 in logical units, matching the 80 the tests pass
    // to createItem.
    image.setDevicePixelRatio(2);
    return std::make_shared<QtStatusImage>(image, readings);
}

// Fills the CPU, memory and network parts of a frame. The total usage is a fraction, so 0.42 is
// what the tooltip check later looks for as 42%.
MetricsFrame readings(Date when) {
    MetricsFrame frame(when);
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.42;
    frame.memory = MemorySnapshot{};
    frame.memory->used = 8'100'000'000;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 1'200'000;
    frame.network->bytesOutPerSecond = 56'000;
    return frame;
}

// Puts a watcher on the bus before the test body runs, so a status bar created there finds
// somebody to register with.
class StatusNotifierItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and the test body does not run, so the tests may use host
        // without checking it for null.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus";
        host = std::make_unique<QtStatusNotifierTestHost>();
        ASSERT_TRUE(host->isWatching());
    }

    /// The service of the one item registered so far.
    QString onlyItem() {
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        // If the wait fails with nothing registered, value(0) yields an empty string instead of
        // reading past the list.
        EXPECT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return host->registeredItems().size() == 1; }));
        return host->registeredItems().value(0);
    }

    // Lives in the fixture, so it outlasts the bars, items and controllers that are locals of the
    // test bodies.
    std::unique_ptr<QtStatusNotifierTestHost> host;
};

// Asks the item afresh on each call, which is why it can be polled inside waitFor. A reply without
// a value turns into an empty string and matches neither "Active" nor "Passive".
QString status(QtStatusNotifierTestHost& host, const QString& service) {
    return host.property(service, QStringLiteral("Status")).toString();
}

}  // namespace

TEST_F(StatusNotifierItemTest, FreshInstallItemsPublishWideImagesDrawnAtEveryHostHeightInThePanelsInk) {
    // No panel to read here: the ink is the one asked for.
    const QByteArray previousInk = qgetenv(trayInkVariable);
    // Set before the bar and controller exist, so the ink is already decided when they first draw.
    qputenv(trayInkVariable, "light");
    vexa::testing::FakeDefaults defaults;
    vexa::testing::FakeClock clock;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    KeepingStatusBar bar(TrayMode::wide);
    StatusItemController controller(store, bar, clock, Locale{}, statusDrawingImage);
    controller.update(readings(clock.now()));
    // A null array means the variable was not set, while an empty one means it was set to nothing,
    // and the two are restored differently. This happens ahead of the first ASSERT, which would
    // leave the body early with the variable still changed.
    if (previousInk.isNull()) {
        qunsetenv(trayInkVariable);
    } else {
        qputenv(trayInkVariable, previousInk);
    }

    // With empty defaults the store yields two items, and both have to register before the loops
    // below can speak for all of them.
    ASSERT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return host->registeredItems().size() == 2; }));
    const QColor ink = Qt::white;
    for (StatusItem* item : bar.items) {
        EXPECT_EQ(item->button()->effectiveAppearance(), StatusAppearance::darkAqua) << "light ink is a dark panel's";
    }
    QStringList ids, toolTips;
    for (const QString& service : host->registeredItems()) {
        ids << host->property(service, QStringLiteral("Id")).toString();
        EXPECT_EQ(status(*host, service), "Active");
        EXPECT_FALSE(host->property(service, QStringLiteral("ItemIsMenu")).toBool());
        // No label property at all: MATE's panel shows even an empty label instead of the icon.
        EXPECT_FALSE(host->property(service, QStringLiteral("XAyatanaLabel")).isValid());
        toolTips << host->toolTip(service).title;

        const StatusNotifierPixmaps pixmaps = host->pixmaps(service);
        // Every row height hosts use, each drawn for its height with the item's own proportions:
        // the host picks one and need not scale it.
        QList<int> heights;
        for (const auto& pixmap : pixmaps) heights << pixmap.height;
        EXPECT_EQ(heights, (QList<int>{16, 20, 22, 24, 32, 48}));
        // The largest pixmap is the reference because rounding to whole pixels distorts it least.
        // Were it 160 by 48, the proportion would be 3.33 and the one 16 high would have to be 53
        // or 54 wide.
        const double proportion = double(pixmaps.last().width) / pixmaps.last().height;
        for (const auto& pixmap : pixmaps) {
            EXPECT_NEAR(pixmap.width, proportion * pixmap.height, 1.0) << "at height " << pixmap.height;
            EXPECT_GT(pixmap.width, pixmap.height * 3 / 2) << "a wide item came out narrow";
            ASSERT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
            // Network byte order ARGB: the inkiest pixel carries the panel's text colour.
            const uchar* inkiest = nullptr;
            // Four bytes make a pixel, alpha first. The most opaque one is sought because pixels
            // on the edge of a stroke are only partly covered and say less about the ink.
            for (qsizetype i = 0; i < pixmap.bytes.size(); i += 4) {
                const auto* p = reinterpret_cast<const uchar*>(pixmap.bytes.constData() + i);
                if (!inkiest || p[0] > inkiest[0]) inkiest = p;
            }
            ASSERT_GT(inkiest[0], 128) << "no ink in the pixmap";
            // White is 255 in each channel, so the tolerance of 8 accepts 247 and above.
            EXPECT_NEAR(inkiest[1], ink.red(), 8);
            EXPECT_NEAR(inkiest[2], ink.green(), 8);
            EXPECT_NEAR(inkiest[3], ink.blue(), 8);
        }
    }
    // The tooltip is the spoken reading.
    EXPECT_TRUE(toolTips.join('\n').contains(QStringLiteral("42%"))) << toolTips.join('\n').toStdString();
    ids.sort();
    ASSERT_EQ(ids.size(), 2);
    for (const QString& id : ids) EXPECT_TRUE(id.startsWith(QStringLiteral("vexa.mbi."))) << id.toStdString();

    // The controller's stop removes every item: its connection closes and the watcher drops it.
    controller.stop();
    // Unregistering travels over the bus, so the list is polled until it empties instead of being
    // read once.
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return host->registeredItems().isEmpty(); }));
}

TEST_F(StatusNotifierItemTest, AnUnchangedImageIsNeverSentAgainAndAChangeCostsOneSignal) {
    QtStatusBar bar(TrayMode::wide);
    auto item = bar.createItem(80);
    item->setVisible(true);
    item->button()->setImage(wideImage({"42%"}));
    const QString service = onlyItem();
    // Later counts are compared with this baseline and not with zero, since the first image may
    // already have caused a signal.
    const int before = host->signalCount(service, QStringLiteral("NewIcon"));

    // The same picture in a new image object.
    item->button()->setImage(wideImage({"42%"}));
    // Each call to wideImage builds a new object, so comparing pointers would not notice the
    // repeat; the contents have to be compared.
    item->button()->setImage(wideImage({"42%"}));
    host->property(service, QStringLiteral("Id"));  // a round trip: any signal sent before it has arrived
    EXPECT_EQ(host->signalCount(service, QStringLiteral("NewIcon")), before);

    // Both the reading and the picture differ here, with 60 inked columns instead of 40.
    item->button()->setImage(wideImage({"43%"}, 60));
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor(
        [&] { return host->signalCount(service, QStringLiteral("NewIcon")) == before + 1; }));
    // The wait above ends at the first new signal. The bus keeps one sender's messages in order,
    // so after this reply a surplus second signal would have been counted too.
    host->property(service, QStringLiteral("Id"));
    EXPECT_EQ(host->signalCount(service, QStringLiteral("NewIcon")), before + 1);
}

TEST_F(StatusNotifierItemTest, StatusIsPassiveWhileHiddenOrUndrawn) {
    QtStatusBar bar(TrayMode::wide);
    auto item = bar.createItem(80);
    item->setVisible(true);
    const QString service = onlyItem();
    // Being visible is not enough: the item registers at once but stays passive until it has an
    // image.
    EXPECT_EQ(status(*host, service), "Passive") << "an item with nothing drawn yet";

    item->button()->setImage(wideImage({"42%"}));
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return status(*host, service) == "Active"; }));
    item->setVisible(false);
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return status(*host, service) == "Passive"; }));
    // Going active and going passive again each announce themselves. The count is a lower bound,
    // so extra signals do not fail the test.
    EXPECT_GE(host->signalCount(service, QStringLiteral("NewStatus")), 2);
    // No new image is set, so the item must have kept the earlier one while it was hidden.
    item->setVisible(true);
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return status(*host, service) == "Active"; }));
}

// The item here is neither shown nor given an image, yet it registers and takes calls. Both the
// secondary and the context menu request arrive as a right click, without the control flag.
TEST_F(StatusNotifierItemTest, HostRequestsBecomeClicks) {
    QtStatusBar bar(TrayMode::wide);
    auto item = bar.createItem(80);
    std::vector<StatusClick> clicks;
    item->button()->setClickHandler([&](StatusClick click) { clicks.push_back(click); });
    const QString service = onlyItem();

    struct Case {
        const char* method;
        StatusClick::Button button;
    };
    const Case cases[] = {
        {"Activate", StatusClick::Button::left},
        {"SecondaryActivate", StatusClick::Button::right},
        {"ContextMenu", StatusClick::Button::right},
    };
    for (const auto& c : cases) {
        // Emptied for each method, so a click left from the previous case cannot satisfy the wait.
        clicks.clear();
        ASSERT_TRUE(host->call(service, QString::fromLatin1(c.method), {10, 20})) << c.method;
        ASSERT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return !clicks.empty(); })) << c.method;
        // Guards the index below and also catches a request that is delivered twice.
        ASSERT_EQ(clicks.size(), 1u) << c.method;
        EXPECT_EQ(clicks[0].button, c.button) << c.method;
        EXPECT_FALSE(clicks[0].control) << c.method;
    }
}

TEST_F(StatusNotifierItemTest, MenuIsExportedAndAnActivatedEntryReachesTheController) {
    vexa::testing::FakeDefaults defaults;
    vexa::testing::FakeClock clock;
    auto store = std::make_shared<MenuBarItemStore>(defaults);
    KeepingStatusBar bar(TrayMode::wide);
    StatusItemController controller(store, bar, clock, Locale{}, statusDrawingImage);
    // No frame is passed to the controller in this test; the items and their menus exist from its
    // construction.
    ASSERT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return host->registeredItems().size() == 2; }));
    const QString service = host->registeredItems().first();
    const QString id = host->property(service, QStringLiteral("Id")).toString();

    const DBusMenuLayoutItem layout = host->menuLayout(service);
    QStringList labels;
    // Stays at -1 if the entry is missing, in which case the comparison of labels below fails as
    // well.
    int hideEntry = -1;
    for (const auto& child : layout.children) {
        const bool separator = child.properties.value(QStringLiteral("type")).toString() == "separator";
        const QString label = child.properties.value(QStringLiteral("label")).toString();
        labels << (separator ? QStringLiteral("—") : label);
        // The event must carry the id from the exported layout, which need not equal the entry's
        // position in the menu.
        if (label == QStringLiteral("Hide This Item")) hideEntry = child.id;
        if (label == QStringLiteral("Settings…")) {
            // The shortcut is a nested array, which arrives still packed in a QDBusArgument and
            // has to be unpacked before it can be compared. It holds one chord of two keys.
            const auto shortcut =
                qdbus_cast<DBusMenuShortcut>(child.properties.value(QStringLiteral("shortcut")).value<QDBusArgument>());
            EXPECT_EQ(shortcut, (DBusMenuShortcut{{"Control", ","}}));
        }
    }
    EXPECT_EQ(labels, (QStringList{"Edit This Item…", "Hide This Item", "—", "Settings…", "—", "Quit Meridune"}));

    ASSERT_TRUE(host->menuEvent(service, hideEntry));
    // The published Id is the store's id behind a prefix, so "vexa.mbi.abc" would give "abc".
    const std::string itemID = id.mid(QStringLiteral("vexa.mbi.").size()).toStdString();
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor([&] {
        // The hidden item has to remain in the store with visible turned off. If it were deleted,
        // no id would match and the wait would fail.
        for (const auto& config : store->items()) {
            if (config.id == itemID) return !config.visible;
        }
        return false;
    })) << "Hide This Item did not reach the controller";
    // Hiding leaves the item registered with a passive status; it can still be asked for its
    // properties.
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return status(*host, service) == "Passive"; }));
    controller.stop();
}

TEST_F(StatusNotifierItemTest, LabelModeCarriesTheReadingsWithAGuideThatOnlyGrows) {
    QtStatusBar bar(TrayMode::label);
    auto item = bar.createItem(80);
    item->setVisible(true);
    item->button()->setImage(wideImage({"42%", "8.1G"}));
    const QString service = onlyItem();
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor([&] { return status(*host, service) == "Active"; }));
    EXPECT_EQ(host->property(service, QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("42%  8.1G"));
    // The guide is the label with its digits turned into 8, so "42%" becomes "88%" and "8.1G"
    // becomes "8.8G".
    EXPECT_EQ(host->property(service, QStringLiteral("XAyatanaLabelGuide")).toString(), QStringLiteral("88%  8.8G"));
    EXPECT_TRUE(host->pixmaps(service).isEmpty()) << "the label stands alone, not beside the same reading drawn";

    // One digit fewer: a guide worked out from this reading alone would begin with "8%". The check
    // below wants the wider "88%" kept, so the space reserved for the label does not shrink.
    item->button()->setImage(wideImage({"7%", "8.1G"}));
    EXPECT_TRUE(QtStatusNotifierTestHost::waitFor(
        [&] { return host->property(service, QStringLiteral("XAyatanaLabel")).toString() == "7%  8.1G"; }));
    EXPECT_EQ(host->property(service, QStringLiteral("XAyatanaLabelGuide")).toString(), QStringLiteral("88%  8.8G"));
    EXPECT_GE(host->signalCount(service, QStringLiteral("XAyatanaNewLabel")), 1);
}

TEST_F(StatusNotifierItemTest, SquareModeFillsTheSquareWithTheFirstReading) {
    QtStatusBar bar(TrayMode::square);
    auto item = bar.createItem(80);
    item->setVisible(true);
    item->button()->setImage(wideImage({"42%", "8.1G"}));
    item->button()->setAccessibilityValue("CPU, Total usage: 42%; Memory, Used: 8.1 gigabytes");
    const QString service = onlyItem();
    const StatusNotifierPixmaps pixmaps = host->pixmaps(service);
    // An ASSERT, because last() below needs a list that is not empty.
    ASSERT_EQ(pixmaps.size(), 6);
    for (const auto& pixmap : pixmaps) EXPECT_EQ(pixmap.width, pixmap.height);
    EXPECT_EQ(host->toolTip(service).title, QStringLiteral("CPU, Total usage: 42%; Memory, Used: 8.1 gigabytes"));

    // The reading spans most of the square's width, not a thumbnail of the wide image.
    const auto& large = pixmaps.last();
    QImage seen(large.width, large.height, QImage::Format_ARGB32);
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            // Pixels lie row by row, four bytes each in the order alpha, red, green, blue. In a
            // square 48 wide, column 5 of row 2 starts at byte (2 * 48 + 5) * 4 = 404.
            const auto* p = reinterpret_cast<const uchar*>(large.bytes.constData()) + (y * large.width + x) * 4;
            seen.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
        }
    }
    // The bounds start crossed, so a square without ink gives a negative span and fails the width
    // check.
    int left = large.width, right = -1;
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            if (qAlpha(seen.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Whole-number arithmetic: a square 48 wide needs a span of at least 38 columns.
    EXPECT_GE(right - left + 1, large.width * 8 / 10);
    // Saved at four times the size for looking at; no check depends on the file.
    seen.scaled(large.width * 4, large.height * 4)
        .save(QString::fromStdString((vexa::testing::testOutputDir() / "tray-square-reading.png").string()));
}

TEST_F(StatusNotifierItemTest, IconFileModeNamesAPrivatePngThatIsReplacedAndRemoved) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    // Set before the bar is created, so the icon files go below a directory that belongs to this
    // test.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QString first, second;
    QString folder;
    {
        // The bar and item live in this inner scope so that their destructors have run before the
        // checks that the files are gone. The temporary directory outlives it, so its own cleanup
        // cannot be what removed them.
        QtStatusBar bar(TrayMode::iconFile);
        auto item = bar.createItem(80);
        item->setVisible(true);
        item->button()->setImage(wideImage({"42%"}));
        const QString service = onlyItem();
        first = host->property(service, QStringLiteral("IconName")).toString();
        ASSERT_TRUE(QFileInfo(first).isAbsolute()) << first.toStdString();
        ASSERT_TRUE(QFileInfo::exists(first));
        folder = QFileInfo(first).absolutePath();
        struct stat info {};
        ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &info), 0);
        // Just the permission bits are compared: the owner has full access, group and others none.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        const QImage png(first);
        EXPECT_GT(png.width(), png.height()) << "the file keeps the item's width";
        EXPECT_EQ(host->pixmaps(service).size(), 6) << "hosts that read pixmaps still get them";

        item->button()->setImage(wideImage({"43%"}, 70));
        // A changed picture has to appear under a new path, so the change of IconName is what the
        // test waits for.
        ASSERT_TRUE(QtStatusNotifierTestHost::waitFor(
            [&] { return host->property(service, QStringLiteral("IconName")).toString() != first; }));
        second = host->property(service, QStringLiteral("IconName")).toString();
        EXPECT_TRUE(QFileInfo::exists(second));
        EXPECT_FALSE(QFileInfo::exists(first)) << "the previous file is removed";
    }
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing is left behind";
    qputenv("XDG_RUNTIME_DIR", previous);
}

TEST_F(StatusNotifierItemTest, ModeFollowsTheVariableThenTheWatcher) {
    const QByteArray previous = qgetenv(trayModeVariable);
    struct Case {
        const char* variable;
        std::optional<TrayMode> expected;
    };
    // Our own host owns the watcher here: an unknown program, which gets wide images.
    const Case cases[] = {
        {"square", TrayMode::square}, {"xembed", TrayMode::xembed},     {"file", TrayMode::iconFile},
        {"", TrayMode::wide},         {"no-such-mode", TrayMode::wide},
    };
    for (const auto& c : cases) {
        // Set anew for each case, as detectMode reads the environment when called. An empty or
        // unknown value falls through to the watcher, which gives wide here.
        qputenv(trayModeVariable, c.variable);
        EXPECT_EQ(QtStatusBar::detectMode(), c.expected) << c.variable;
    }
    qputenv(trayModeVariable, previous);
}

// A plain TEST without the fixture: the mapping goes from a program's name to a mode and needs no
// bus.
TEST(TrayMode, HostsThatOnlyGiveASquareOrTakeFilesAreKnownByTheirProgram) {
    struct Case {
        const char* program;
        TrayMode mode;
    };
    const Case cases[] = {
        {"notification-area-applet", TrayMode::wide},  // MATE
        {"cinnamon", TrayMode::wide},
        {"waybar", TrayMode::wide},
        {"gnome-shell", TrayMode::iconFile},
        {"ayatana-indicator-application-service", TrayMode::iconFile},
        {"plasmashell", TrayMode::square},
        {"wrapper-2.0", TrayMode::square},  // XFCE's StatusNotifier plugin
        {"lxqt-panel", TrayMode::square},
        {"swaybar", TrayMode::square},
        {"", TrayMode::wide},
    };
    // The names have to be told apart as a whole: "swaybar" contains "waybar" but gets a square,
    // while "waybar" gets the wide image. An empty name is treated as wide.
    for (const auto& c : cases) EXPECT_EQ(trayModeForWatcherProgram(c.program), c.mode) << c.program;
    for (TrayMode mode : {TrayMode::wide, TrayMode::iconFile, TrayMode::label, TrayMode::square, TrayMode::xembed}) {
        // Naming a mode and reading the name back must return the same mode, so a mode added to
        // one function has to be added to the other, and to this list.
        EXPECT_EQ(trayModeFromName(trayModeName(mode)), mode);
    }
}
