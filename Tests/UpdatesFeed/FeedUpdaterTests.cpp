/*
 * Runs the real updater against an https server in the same process, then loads the updater as a
 * module the way the program does. A test publishes a signed feed, puts an archive under the
 * release path, and calls check(), whose event loop drives both server and updater until an
 * outcome arrives. Feed and archive are set separately, so a test can serve bytes that the feed
 * did not promise. Further tests cover refused settings, the message box the module shows, where
 * the module is found, and what happens when it is missing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTimer>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "Tests/Support/RecordingLogSink.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/Updates/FeedUpdater.h"
#include "Vexa/Updates/FeedUpdaterModule.h"

namespace vexa {
namespace {

using testing::TempDir;

/// A one-file-per-path https server on the loopback address, with a certificate only the test
/// trusts.
class LocalHTTPSServer {
public:
    // Each early return leaves `ready` false, which the fixture turns into a skipped test rather
    // than a failure.
    explicit LocalHTTPSServer(const std::filesystem::path& folder) {
        const auto key = QString::fromStdString((folder / "key.pem").string());
        const auto cert = QString::fromStdString((folder / "cert.pem").string());
        QProcess openssl;
        // The certificate names the loopback address as an alternative name, because TLS clients
        // match the address they connect to against it. The key has no passphrase, so it can be
        // read back below without one.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                  "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        // waitForFinished is also false when the program could not be started.
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0) return;
        QFile keyFile(key), certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) return;
        // Kept as a member because check() passes it to the updater as an extra trusted
        // certificate.
        certificate = QSslCertificate(certFile.readAll());
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(certificate);
        ssl.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        server.setSslConfiguration(ssl);
        // One signal may stand for several waiting connections, so the handler empties the queue.
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection())) serve(socket);
        });
        // No port is given, so the system picks a free one; url() is meaningful only after this
        // has succeeded.
        ready = server.listen(QHostAddress::LocalHost);
    }

    QString url(const QString& path) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    bool ready = false;
    // Read anew by each check(), so clearing it takes the updater's trust away without changing
    // what the server presents.
    QSslCertificate certificate;
    // Keyed by the path with its leading slash. Requests look it up as they arrive, so files can
    // be added while the server runs.
    std::map<QString, QByteArray> files;

private:
    void serve(QSslSocket* socket) {
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            const auto request = socket->readAll();
            // A request starts like "GET /feed.json HTTP/1.1", so the second word is the path.
            // value() gives an empty array when there is no such word, which then ends as a 404.
            const auto path = QString::fromLatin1(request.split(' ').value(1));
            const auto it = files.find(path);
            const QByteArray body = it == files.end() ? QByteArray() : it->second;
            const QByteArray status = it == files.end() ? "404 Not Found" : "200 OK";
            socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the pending bytes are written, so the body is not cut short.
            socket->disconnectFromHost();
        });
        // Deleted later because the signal comes from the socket itself, which must survive its
        // own handler.
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    }

    QSslServer server;
};

struct FeedUpdaterEndToEnd : ::testing::Test {
    TempDir temp;
    // Built from `temp`, which therefore has to be declared first. The folder is not created here.
    std::filesystem::path downloads = temp.path() / "Downloads";
    FeedKeyPair keys = makeFeedKeyPair();
    std::unique_ptr<LocalHTTPSServer> server;
    // 25 characters repeated 400 times make 10,000 bytes.
    QByteArray releaseBytes = QByteArray("Meridune release archive ").repeated(400);

    // A skip in SetUp keeps the test body from running, so tests can use `server` without checking
    // it.
    void SetUp() override {
        if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "openssl is not installed";
        server = std::make_unique<LocalHTTPSServer>(temp.path());
        if (!server->ready) GTEST_SKIP() << "no TLS server could be started here";
    }

    // Signs a feed that describes the given bytes but does not serve them; the test adds the
    // archive itself, or leaves it out. The release URL is the same for each version.
    void publish(const std::string& version, const QByteArray& signedBytes) {
        SHA256 hash;
        hash.update(signedBytes.constData(), static_cast<std::size_t>(signedBytes.size()));
        // The expiry lies decades ahead, so the feed stays valid by the real clock. The extra
        // braces around the release make "releases" an array with one object.
        const nlohmann::json payload = {{"application", "vaz.uvarudorerur.vexa"},
                                        {"expiresAt", 4'000'000'000},
                                        {"releases",
                                         {{{"version", version},
                                           {"url", server->url("/Meridune-2.0.tar.gz").toStdString()},
                                           {"length", signedBytes.size()},
                                           {"sha256", hexString(hash.finish())}}}}};
        server->files["/feed.json"] = QByteArray::fromStdString(signFeed(payload.dump(), keys.secretKey));
    }

    UpdateOutcome check() {
        FeedUpdaterSettings settings{
            .feedURL = server->url("/feed.json"),
            .publicKey = QString::fromStdString(encodeBase64({keys.publicKey.begin(), keys.publicKey.end()})),
            .applicationID = "vaz.uvarudorerur.vexa",
            .runningVersion = "1.0.0",
            .downloadFolder = QString::fromStdString(downloads.string()),
            .extraCertificates = {server->certificate},
        };
        // Outcome and loop come before the updater, whose callback refers to both, so they are
        // destroyed after it.
        std::optional<UpdateOutcome> outcome;
        QEventLoop loop;
        FeedUpdater updater(settings, [&](const UpdateOutcome& o) {
            outcome = o;
            loop.quit();
        });
        EXPECT_TRUE(updater.start());
        updater.checkForUpdates();
        // The updater must count as busy as soon as the call returns, before any event has been
        // handled.
        EXPECT_FALSE(updater.canCheckForUpdates()) << "busy while a check runs";
        // Bounds the wait: if no outcome comes within 30 seconds the loop ends anyway, and the
        // fallback below reports "no outcome".
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(updater.canCheckForUpdates());
        return outcome.value_or(UpdateOutcome{.reason = "no outcome"});
    }

    QStringList downloaded() const {
        // Hidden files are listed too, so a partial download under a dotted name would be noticed.
        // A folder that does not exist gives an empty list.
        return QDir(QString::fromStdString(downloads.string())).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST_F(FeedUpdaterEndToEnd, AVerifiedReleaseIsSavedAndNothingIsRun) {
    publish("2.0", releaseBytes);
    server->files["/Meridune-2.0.tar.gz"] = releaseBytes;
    const auto outcome = check();
    ASSERT_EQ(outcome.kind, UpdateOutcome::Kind::downloaded) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.version, "2.0");
    QFile saved(outcome.path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), releaseBytes);
    EXPECT_EQ(QFileInfo(outcome.path).fileName(), "Meridune-2.0.tar.gz");
    // The archive is only stored, so it must not carry permission to execute.
    EXPECT_FALSE(QFileInfo(outcome.path).isExecutable());
    EXPECT_TRUE(updateOutcomeText(outcome).contains("2.0"));
}

TEST_F(FeedUpdaterEndToEnd, ADownloadThatDoesNotMatchTheSignedHashLeavesNoFile) {
    publish("2.0", releaseBytes);
    auto altered = releaseBytes;
    // Changes the "e" after the "r" of "release" and keeps the length, so only the hash can reveal
    // the difference.
    altered[10] = 'X';
    server->files["/Meridune-2.0.tar.gz"] = altered;
    const auto outcome = check();
    EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::failed);
    EXPECT_EQ(outcome.reason, "The download does not match the signed update.");
    EXPECT_TRUE(downloaded().isEmpty()) << downloaded().join(", ").toStdString();
}

TEST_F(FeedUpdaterEndToEnd, ALongerDownloadThanSignedIsCutOffAndLeavesNoFile) {
    publish("2.0", releaseBytes);
    // 20,000 bytes are served where 10,000 were signed. The first half is exactly the signed
    // archive, so stopping at the signed length and accepting the result would be wrong.
    server->files["/Meridune-2.0.tar.gz"] = releaseBytes + releaseBytes;
    const auto outcome = check();
    EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::failed);
    EXPECT_TRUE(downloaded().isEmpty());
}

TEST_F(FeedUpdaterEndToEnd, TheSameVersionIsUpToDate) {
    // The feed is valid and offers the version that check() gives as running. No archive is
    // served, so an attempted download would meet a 404 and not end as up to date.
    publish("1.0.0", releaseBytes);
    EXPECT_EQ(check().kind, UpdateOutcome::Kind::upToDate);
    EXPECT_TRUE(downloaded().isEmpty());
}

TEST_F(FeedUpdaterEndToEnd, AServerTheUpdaterDoesNotTrustIsRefused) {
    publish("2.0", releaseBytes);
    // The server's TLS configuration holds its own copy, so it still presents the certificate.
    server->certificate = QSslCertificate();  // the updater no longer trusts the test's certificate
    EXPECT_EQ(check().kind, UpdateOutcome::Kind::failed);
}

TEST(FeedUpdater, DoesNotStartWithAnInsecureFeedOrABadKey) {
    FeedUpdater plain({.feedURL = "http://updates.example.org/feed.json", .publicKey = QString(44, 'A')});
    EXPECT_FALSE(plain.start());
    // "AAAA" is valid base64 but decodes to three bytes, far short of a 32-byte key.
    FeedUpdater shortKey({.feedURL = "https://updates.example.org/feed.json", .publicKey = "AAAA"});
    EXPECT_FALSE(shortKey.start());
    // An updater that could not start does not offer to check either.
    EXPECT_FALSE(shortKey.canCheckForUpdates());
}

// The program's updaters come from the module it loads; they show their outcome themselves, in the
// program's words.
TEST(FeedUpdaterModule, MakesAnUpdaterThatShowsItsOutcomeInTheProgramsWords) {
    const auto keys = makeFeedKeyPair();
    const FeedUpdaterModuleSettings settings{
        // Nothing listens on port 1: the check fails at once.
        .feedURL = "https://127.0.0.1:1/feed.json",
        .publicKey = QString::fromStdString(encodeBase64({keys.publicKey.begin(), keys.publicKey.end()})),
        .applicationID = "vaz.uvarudorerur.vexa",
        .runningVersion = "1.0.0",
        .translator = [](const std::string& key) { return "«" + key + "»"; },
    };
    // The first call gives a factory for the module at this path; the second pair of parentheses
    // runs it.
    const auto updater = feedUpdaterModuleFactory(MERIDUNE_FEED_UPDATER_MODULE_PATH, settings)();
    ASSERT_NE(updater, nullptr);
    ASSERT_TRUE(updater->start());
    ASSERT_TRUE(updater->canCheckForUpdates());
    updater->checkForUpdates();

    QMessageBox* shown = nullptr;
    QElapsedTimer waited;
    waited.start();
    // This path has no callback to wait for, so the test keeps handling events and searches the
    // top-level windows for a visible message box, for at most 30 seconds.
    while (!shown && waited.elapsed() < 30'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) shown = box;
        }
    }
    ASSERT_NE(shown, nullptr) << "no outcome was shown";
    // The translator wraps each text it is given in guillemets, so their presence shows that the
    // text went through it.
    EXPECT_EQ(shown->windowTitle().toStdString(), "«Software Update»");
    // Only the beginning is compared, because the rest is the reason for the network failure.
    EXPECT_TRUE(shown->text().startsWith("«Meridune couldn’t check for updates: ")) << shown->text().toStdString();
    // The updater is ready again while the message is still open.
    EXPECT_TRUE(updater->canCheckForUpdates());
    shown->close();
}

TEST(FeedUpdaterModule, IsFoundBesideTheBuiltProgramAndWhereTheInstallStepPutsIt) {
    // In the build tree the search starts from the program's folder and must lead to the module
    // the build made.
    EXPECT_EQ(feedUpdaterModulePath(MERIDUNE_PROGRAM_FOLDER), QString(MERIDUNE_FEED_UPDATER_MODULE_PATH));

    // The installed layout of the default prefix: the program in bin, the module in lib/meridune.
    const TempDir prefix;
    std::filesystem::create_directories(prefix.path() / "bin");
    std::filesystem::create_directories(prefix.path() / "lib" / "meridune");
    const auto installed = prefix.path() / "lib" / "meridune" / "meridune-feed-updater.so";
    // A real copy of the module is needed, since the last check loads it and an empty file would
    // not do.
    std::filesystem::copy_file(MERIDUNE_FEED_UPDATER_MODULE_PATH, installed);
    // Only the bin folder is passed, so the module has to be found relative to it.
    const auto found = feedUpdaterModulePath(QString::fromStdString((prefix.path() / "bin").string()));
    EXPECT_EQ(found.toStdString(), installed.string());
    // Empty settings are enough to make an updater; feed and key are judged when it starts.
    EXPECT_NE(feedUpdaterModuleFactory(found, {})(), nullptr);
}

TEST(FeedUpdaterModule, AMissingModuleMakesNoUpdaterAndSaysWhy) {
    // Installed before the factory is made, so that an entry logged at either step is caught.
    const testing::ScopedLogRecording log;
    const TempDir empty;
    const auto factory =
        feedUpdaterModuleFactory(QString::fromStdString((empty.path() / "meridune-feed-updater.so").string()), {});
    EXPECT_EQ(factory(), nullptr);
    // Stops the test unless there is exactly one entry, which also makes the indexing below valid.
    ASSERT_EQ(log.entries().size(), 1U);
    EXPECT_EQ(log.entries()[0].level, LogLevel::error);
    // The entry has to name the module file, so that a reader of the log can tell what was not
    // found.
    EXPECT_NE(log.entries()[0].message.find("meridune-feed-updater.so"), std::string::npos) << log.entries()[0].message;
}

}  // namespace
}  // namespace vexa
