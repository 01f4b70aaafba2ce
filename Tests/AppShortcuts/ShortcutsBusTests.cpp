/*
 * Sends real D-Bus calls to the shortcuts service and checks replies, error names, limits and what
 * reaches the log. A call travels from a caller's connection over the test bus to the service, on
 * to the intent host, and from there to the delegate, which runs on fake facilities. Waits for the
 * application are measured on a manual queue, so a test decides when they run out. A test that
 * needs the application calls launch() first; without it, calls stay pending until their wait
 * ends. The last test runs the command-line client against targets that cannot answer.
 */
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/PlatformDBus/BusFixture.h"
#include "Tests/Support/FakeAppPlatform.h"
#include "Tests/Support/RecordingLogSink.h"
#include "Vexa/App/AppDelegate.h"
#include "Vexa/App/ShortcutCommand.h"
#include "Vexa/App/VexaIntentHost.h"
#include "Vexa/App/VexaIntentRuntime.h"
#include "Vexa/Platform/Qt/DBusIntentService.h"

namespace vexa::testing {
namespace {

const QString path = QString::fromLatin1(DBusIntentService::objectPath);
const QString interface = QString::fromLatin1(DBusIntentService::interfaceName);
// Errors of the service's own are this prefix plus a short name, such as NoReading; bad arguments
// and exceeded limits use the standard D-Bus names instead.
const QString errors = QString::fromLatin1(DBusIntentService::errorPrefix);

/// Every line the process writes to its log, or through Qt's messages, while the object lives.
class LogLines {
public:
    // Qt takes a plain function as its handler, so record is static and the lines live in function
    // statics rather than in the object. Two of these objects alive at once would therefore share
    // their lines.
    LogLines() { previous_ = qInstallMessageHandler(&LogLines::record); }
    // The former handler is put back before the lines are cleared, so that messages arriving later
    // go there and do not show up in the next object.
    ~LogLines() {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex());
        qtLines().clear();
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Returns a copy with the log's entries first and Qt's messages after them, so the order is
    // not the order in time. The lock covers just Qt's lines, which another thread may be adding
    // to.
    std::vector<std::string> all() const {
        std::vector<std::string> lines;
        for (const auto& entry : log_.entries()) lines.push_back(entry.message);
        std::lock_guard lock(mutex());
        lines.insert(lines.end(), qtLines().begin(), qtLines().end());
        return lines;
    }

private:
    // Qt's messages may come from its bus thread.
    static void record(QtMsgType, const QMessageLogContext&, const QString& text) {
        std::lock_guard lock(mutex());
        qtLines().push_back(text.toStdString());
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::vector<std::string>& qtLines() {
        static std::vector<std::string> instance;
        return instance;
    }

    ScopedLogRecording log_;
    QtMessageHandler previous_ = nullptr;
};

/// The system actions served on the test's own session bus by a delegate on fake facilities; the
/// callers are other connections to the same bus.
class ShortcutsBusTest : public BusFixture {
protected:
    // A skip inside the base SetUp returns from that function alone, so it has to be checked here
    // before the service is started. The runtime's delegate is shared by the whole process;
    // clearing it makes a test begin without an application.
    void SetUp() override {
        BusFixture::SetUp();
        if (IsSkipped()) return;
        VexaIntentRuntime::setDelegate({});
        ASSERT_TRUE(service.start());
    }
    // This also runs for tests that never launched and for skipped ones, so the delegate has to
    // accept being ended without having been started.
    void TearDown() override {
        delegate->applicationWillTerminate();
        VexaIntentRuntime::setDelegate({});
        BusFixture::TearDown();
    }

    void launch() {
        delegate->applicationDidFinishLaunching();
        platform.run();
    }

    // The call is addressed to the connection's unique bus name, so the service can be reached
    // without owning a well-known name.
    QDBusMessage message(const QString& method, const QVariantList& arguments = {}) {
        auto call = QDBusMessage::createMethodCall(bus.baseService(), path, interface, method);
        call.setArguments(arguments);
        return call;
    }

    /// Calls from `from` and keeps the main thread, the sampling and the actions' waits going
    /// until the answer is there.
    QDBusMessage call(const QDBusMessage& request, QDBusConnection from, int boundMilliseconds = 10'000) {
        // The call is asynchronous because a blocking one would stop the loop that moves the two
        // clocks. Each check of the condition adds 0.1 s to the manual queue, however little real
        // time has passed, so a call that waits for the application reaches its three-second end
        // after about thirty checks. The bound is used twice, as the D-Bus timeout and as the
        // limit of this loop.
        QDBusPendingCall pending = from.asyncCall(request, boundMilliseconds);
        EXPECT_TRUE(waitFor(
            [&] {
                platform.run(0.1);
                actionsQueue.advance(0.1);
                return pending.isFinished();
            },
            boundMilliseconds));
        return pending.reply();
    }
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) {
        return call(message(method, arguments), stranger);
    }

    // The order of these members matters: the delegate is built on the platform, the host on the
    // queue, and the service on the host. Destruction runs the other way, so the service goes
    // before what it refers to.
    FakeAppPlatform platform;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>(platform);
    ManualQueue actionsQueue;
    VexaIntentHost host{actionsQueue, "Meridune"};
    // This hides the fixture's connection of the same name, which a test reaches as
    // BusFixture::service.
    DBusIntentService service{bus, host};
};

TEST_F(ShortcutsBusTest, EachActionAnswersWithItsResultOrANamedErrorWithItsMessage) {
    launch();
    const auto first = QString::fromStdString(delegate->itemStore()->items().at(0).id);
    struct Row {
        QString method;
        QVariantList arguments;
        QString error;  // empty: succeeds
        QString message;
    };
    // The rows run in order on one delegate, and the checks after the loop look at the state they
    // leave behind. The first item is hidden before OpenPanel is called, so the panel is expected
    // to open on it even though it is not visible. "memory" against "Memory" shows that metric
    // names are matched by case, and "battery" is a known metric that has no reading here.
    const std::vector<Row> table{
        {"ReadMetric", {QStringLiteral("memory")}, {}, {}},
        {"ReadMetric", {QStringLiteral("battery")}, errors + "NoReading", "No reading is available for this metric."},
        {"ReadMetric", {QStringLiteral("Memory")}, "org.freedesktop.DBus.Error.InvalidArgs", "Unknown metric."},
        {"SetItemVisibility", {first, false}, {}, {}},
        {"SetItemVisibility",
         {QStringLiteral("mbi-deleted-since"), true},
         errors + "MissingItem",
         "This menu bar item is no longer available."},
        {"OpenPanel", {}, {}, {}},
        {"SelectPreset", {QStringLiteral("fastest")}, "org.freedesktop.DBus.Error.InvalidArgs", "Unknown preset."},
    };
    for (const auto& row : table) {
        const auto reply = call(row.method, row.arguments);
        const auto label = (row.method + " " + row.arguments.value(0).toString()).toStdString();
        if (row.error.isEmpty()) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << label << ": " << reply.errorMessage().toStdString();
        } else {
            EXPECT_EQ(reply.errorName(), row.error) << label;
            if (!row.message.isEmpty()) {
                EXPECT_EQ(reply.errorMessage(), row.message) << label;
            }
        }
    }
    EXPECT_EQ(call("ReadMetric", {QStringLiteral("memory")}).arguments().value(0).toString(), QStringLiteral("8G"));
    EXPECT_FALSE(delegate->itemStore()->items().at(0).visible);
    EXPECT_EQ(delegate->panels()->itemID(), first.toStdString());
    EXPECT_EQ(service.pendingCount(), 0u);
}

TEST_F(ShortcutsBusTest, AnArgumentLongerThanAnyNameIsRefusedWithoutItAndTheNextCallIsAnswered) {
    // Recording starts before the launch, so that lines written while the application starts are
    // checked too.
    LogLines lines;
    launch();
    // Every argument carries the marker, which no answer and no line of the log may repeat.
    const QString marker = QStringLiteral("marker-5e1f");
    // The marker has 11 characters, so the filling brings the whole to exactly one more than the
    // longest argument allowed.
    const QString tooLong = marker + QString(DBusIntentService::longestArgument + 1 - marker.size(), QLatin1Char('x'));
    // More than the D-Bus library holds by default before it stops reading until calls are freed.
    const QString huge = marker + QString(64 * 1024 * 1024, QLatin1Char('m'));
    QStringList manyItems;
    // Counting up to and including the limit gives one item too many. The items themselves are
    // short, so it is their number that gets the call refused.
    for (qsizetype i = 0; i <= DBusIntentService::mostItems; ++i) manyItems << QStringLiteral("mbi-a");
    struct Row {
        const char* what;
        QString method;
        QVariantList arguments;
    };
    const std::vector<Row> table{
        {"a 64 MiB metric", "ReadMetric", {huge}},
        {"a long metric", "ReadMetric", {tooLong}},
        {"a long preset", "SelectPreset", {tooLong}},
        {"a long item", "SetItemVisibility", {tooLong, true}},
        {"a long item among others", "FindItems", {QStringList{QStringLiteral("mbi-a"), tooLong}}},
        {"too many items", "FindItems", {manyItems}},
    };
    for (const auto& row : table) {
        // Sending and reading 64 MiB takes a while under the sanitizers.
        const auto reply = call(message(row.method, row.arguments), stranger, 120'000);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")) << row.what;
        EXPECT_EQ(reply.errorMessage(), QString::fromLatin1(DBusIntentService::tooLongMessage)) << row.what;
        // The service, and everything else on the connection, still hears the next call.
        EXPECT_EQ(call("ReadMetric", {QStringLiteral("memory")}).arguments().value(0).toString(), QStringLiteral("8G"))
            << "after " << row.what;
    }
    // The longest argument taken is still looked at.
    EXPECT_EQ(call("ReadMetric", {QString(DBusIntentService::longestArgument, QLatin1Char('x'))}).errorMessage(),
              QStringLiteral("Unknown metric."));
    // Nor is an argument of the right size, or of the wrong type, or one of a method not served.
    for (const auto& [method, arguments] : std::vector<std::pair<QString, QVariantList>>{
             {"ReadMetric", {marker}},
             {"SelectPreset", {marker}},
             {"FindItems", {QStringList{marker}}},
             {"SetItemVisibility", {marker, marker}},
             {"Forget", {marker}},
         }) {
        // Some of these calls may succeed and others fail, so the marker is looked for both in the
        // error text and in the first returned value.
        const auto reply = call(method, arguments);
        EXPECT_FALSE(reply.errorMessage().contains(marker)) << method.toStdString();
        EXPECT_FALSE(reply.arguments().value(0).toString().contains(marker)) << method.toStdString();
    }
    EXPECT_EQ(service.pendingCount(), 0u);
    for (const auto& line : lines.all()) {
        EXPECT_EQ(line.find(marker.toStdString()), std::string::npos) << line.substr(0, 200);
        // A log line could quote a long argument without its marker, for instance just the run of
        // filling characters. The bound on the length catches that.
        EXPECT_LE(line.size(), 1000u) << line.substr(0, 200);
    }
}

TEST_F(ShortcutsBusTest, ACallerPastItsWaitingLimitIsRefusedAtOnceAndHeardAgainOnceItsCallsEnd) {
    // Without the application every call waits for it, so the calls pile up.
    const auto answered = [this](QDBusPendingCall pending) {
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
        return pending.reply();
    };
    const auto limit = DBusIntentService::mostWaitingPerCaller;
    std::vector<QDBusPendingCall> waiting;
    // The D-Bus timeout of 60 seconds of real time is far above what the test needs, so a NotReady
    // seen later comes from the service and not from the caller's own timeout.
    for (std::size_t i = 0; i < limit; ++i) waiting.push_back(stranger.asyncCall(message("OpenPanel"), 60'000));
    ASSERT_TRUE(waitFor([&] { return service.pendingCount() == limit; }));

    // Three different methods are tried because the limit counts a caller's waiting calls
    // together, whichever method they name.
    for (const auto& [method, arguments] : std::vector<std::pair<QString, QVariantList>>{
             {"ReadMetric", {QStringLiteral("memory")}}, {"ListItems", {}}, {"OpenPanel", {}}}) {
        const auto over = answered(stranger.asyncCall(message(method, arguments)));
        EXPECT_EQ(over.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"))
            << method.toStdString();
        EXPECT_EQ(over.errorMessage(), QString::fromLatin1(DBusIntentService::busyMessage));
    }
    EXPECT_EQ(service.pendingCount(), limit) << "a refused call is not kept";
    EXPECT_EQ(service.pendingCount(stranger.baseService()), limit);

    // Another caller is counted on its own; the bus's descriptions stay answered meanwhile.
    auto other = BusFixture::service.asyncCall(message("OpenPanel"), 60'000);
    ASSERT_TRUE(waitFor([&] { return service.pendingCount() == limit + 1; }));
    EXPECT_EQ(answered(stranger.asyncCall(message("Describe"))).type(), QDBusMessage::ReplyMessage);

    // The waits end: every call taken is answered, none is lost.
    actionsQueue.advance(3.1);
    for (auto& pending : waiting) EXPECT_EQ(answered(pending).errorName(), errors + "NotReady");
    EXPECT_EQ(answered(other).errorName(), errors + "NotReady");
    EXPECT_EQ(service.pendingCount(), 0u);

    launch();
    EXPECT_EQ(call("ReadMetric", {QStringLiteral("memory")}).arguments().value(0).toString(), QStringLiteral("8G"))
        << "the caller's next call after its backlog ended is answered";
}

TEST_F(ShortcutsBusTest, WithoutTheApplicationACallFailsAsNotReadyAfterTheWait) {
    const auto reply = call("OpenPanel");
    EXPECT_EQ(reply.errorName(), errors + "NotReady");
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("Meridune is not ready."));
    // The queue's clock started at zero and is moved by call(), so its reading shows how long the
    // service held the call before giving up.
    EXPECT_GE(actionsQueue.now(), 3.0) << "after the whole wait";
}

TEST_F(ShortcutsBusTest, ACallerThatLeavesCancelsItsWaitAndGetsNoAnswer) {
    {
        auto leaver = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("leaver"));
        // The returned pending call is dropped, yet the request has been sent and the service
        // holds it.
        leaver.asyncCall(message("ReadMetric", {QStringLiteral("cpu")}));
        ASSERT_TRUE(waitFor([&] { return service.pendingCount() == 1; }));
        // Another caller's wait goes on.
        stranger.asyncCall(message("OpenPanel"));
        ASSERT_TRUE(waitFor([&] { return service.pendingCount() == 2; }));
    }
    // The block above has released its handle, so removing the name closes the connection. The bus
    // then reports that the caller is gone, and the count falls from two to one.
    QDBusConnection::disconnectFromBus(QStringLiteral("leaver"));
    ASSERT_TRUE(waitFor([&] { return service.pendingCount() == 1; }));
    actionsQueue.advance(0.1);
    // The service forgetting the call is not enough: its pause on the queue must be gone as well,
    // or the action would still wake for a caller that has left.
    EXPECT_EQ(actionsQueue.pendingCount(), 1u) << "only the remaining caller's wait still pauses";
    actionsQueue.advance(3.1);
    ASSERT_TRUE(waitFor([&] { return service.pendingCount() == 0; }));
}

TEST_F(ShortcutsBusTest, TheDescriptionListsTheActionsWithTheirParametersAndPhrases) {
    const auto reply = call("Describe");
    const auto document = QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8());
    const auto actions = document.object().value("actions").toArray();
    // The methods for listing and finding items, which other tests call, are not counted among the
    // actions. The count is asserted because the loop below uses the same index into the four
    // expected rows.
    ASSERT_EQ(actions.size(), 4);
    const std::vector<std::tuple<QString, QString, QString>> expected{
        {"ReadMetric", "Read Meridune Metric", "Read a metric in Meridune"},
        {"OpenPanel", "Open Meridune Panel", "Open the panel in Meridune"},
        {"SelectPreset", "Select Smart Reveal Preset", "Select a preset in Meridune"},
        {"SetItemVisibility", "Set Meridune Item Visibility", "Set item visibility in Meridune"},
    };
    // Rows are compared by position, so the order of the actions in the description is checked
    // along with their words.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const auto action = actions[i].toObject();
        EXPECT_EQ(action.value("method").toString(), std::get<0>(expected[i]));
        EXPECT_EQ(action.value("title").toString(), std::get<1>(expected[i]));
        EXPECT_EQ(action.value("phrases").toArray().at(0).toString(), std::get<2>(expected[i]));
    }
    const auto metric = actions[0].toObject().value("parameters").toArray().at(0).toObject();
    EXPECT_EQ(metric.value("title").toString(), QStringLiteral("Metric"));
    EXPECT_EQ(metric.value("choices").toArray().at(2).toObject().value("title").toString(),
              QStringLiteral("Network Download"));
    const auto visibility = actions[3].toObject().value("parameters").toArray();
    ASSERT_EQ(visibility.size(), 2);
    EXPECT_EQ(visibility.at(0).toObject().value("title").toString(), QStringLiteral("Menu Bar Item"));
    EXPECT_EQ(visibility.at(1).toObject().value("title").toString(), QStringLiteral("Show"));

    // Introspection is asked of the same object through the standard interface, and shows what a
    // caller could discover there.
    auto introspect = QDBusMessage::createMethodCall(
        bus.baseService(), path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const auto xml = call(introspect, stranger).arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"vaz.uvarudorerur.vexa.Shortcuts\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("type=\"a(ss)\""))) << "the item list's signature";
    // deleteLater is a slot that every QObject has. Exporting an object's inherited slots would
    // offer it on the bus and let a caller destroy the service, so it must be neither listed nor
    // callable.
    EXPECT_FALSE(xml.contains(QStringLiteral("deleteLater")));
    EXPECT_EQ(call("deleteLater").errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
        << "only the actions are served";
}

TEST_F(ShortcutsBusTest, TheCommandRefusesWhatIsNotOfferedAndReportsAnUnreachableApplication) {
    // The cases are no command, a missing argument, a value that is not offered, an argument too
    // many and an unknown command.
    const std::vector<std::vector<std::string>> usage{
        {},
        {"read-metric"},
        {"read-metric", "temperature"},
        {"select-preset", "Battery Life"},
        {"set-visibility", "mbi-a"},
        {"set-visibility", "mbi-a", "yes"},
        {"open-panel", "now"},
        {"reboot"},
    };
    for (const auto& arguments : usage) {
        std::ostringstream out, err;
        // The target name has no owner, so a command that went to the bus would end as
        // unreachable. Getting the usage result shows that the arguments are checked first.
        EXPECT_EQ(runShortcutCommand(arguments, stranger, QStringLiteral("vaz.uvarudorerur.vexa.absent"), out, err),
                  ShortcutExit::usage)
            << (arguments.empty() ? "" : arguments[0]);
        EXPECT_TRUE(out.str().empty());
        EXPECT_NE(err.str().find("usage: meridune shortcut"), std::string::npos);
    }

    // No process owns the name and the bus cannot start one.
    std::ostringstream out, err;
    EXPECT_EQ(runShortcutCommand({"open-panel"}, stranger, QStringLiteral("vaz.uvarudorerur.vexa.absent"), out, err),
              ShortcutExit::unreachable);
    EXPECT_NE(err.str().find("could not be reached"), std::string::npos);

    // Nothing listens at this path, so the connection object exists but is not connected. The
    // well-formed command must then report unreachable, just as it does for a name without an
    // owner.
    auto offline =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("offline"));
    std::ostringstream none;
    EXPECT_EQ(runShortcutCommand({"list-items"}, offline, QStringLiteral("vaz.uvarudorerur.vexa"), out, none),
              ShortcutExit::unreachable);
    QDBusConnection::disconnectFromBus(QStringLiteral("offline"));
}

}  // namespace
}  // namespace vexa::testing
