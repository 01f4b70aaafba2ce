/*
 * Runs one update check at a time as a chain of network callbacks. `start` validates the settings
 * and creates the network manager, `checkForUpdates` marks the updater busy and fetches the feed,
 * and `feedArrived` has it verified and either ends the check or goes on to `download`. The
 * completion paths end in `finish`, which clears the busy state and hands one outcome to the
 * presenter. Both transfers go through `get`, so they share the timeout, redirect and certificate
 * rules. `busy_` keeps checks from overlapping, which is why one `reply_` and one `file_` are
 * enough.
 */
#include "Vexa/Updates/FeedUpdater.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStandardPaths>

#include "Vexa/Platform/L10n.h"

namespace vexa {

namespace {

template <typename... Args>
QString text(const std::string& key, const Args&... args) {
    return QString::fromStdString(L10n::text(key, args...));
}

// Leaves `kind` at its default, which is `failed`.
UpdateOutcome failure(QString reason) {
    UpdateOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

UpdateOutcome outcomeOf(UpdateOutcome::Kind kind, QString version = {}, QString path = {}) {
    UpdateOutcome outcome;
    outcome.kind = kind;
    outcome.version = std::move(version);
    outcome.path = std::move(path);
    return outcome;
}

// Has no default case, so the compiler can warn when a new `FeedError` lacks a sentence.
QString feedErrorText(FeedError error) {
    switch (error) {
        case FeedError::malformedEnvelope:
        case FeedError::malformedPayload: return text("The update feed could not be read.");
        case FeedError::badSignature: return text("The update feed is not signed with Meridune’s key.");
        case FeedError::otherApplication: return text("The update feed is for another application.");
        case FeedError::expired: return text("The update feed has expired.");
        case FeedError::insecureReleaseURL: return text("The update feed names an insecure download address.");
    }
    return {};
}

// `open` returns at once, so the box lives on the heap and deletes itself when closed. Plain text
// keeps markup in a network error or a path from being rendered.
void showDialog(const UpdateOutcome& outcome) {
    auto* box =
        new QMessageBox(outcome.kind == UpdateOutcome::Kind::failed ? QMessageBox::Warning : QMessageBox::Information,
                        text("Software Update"), updateOutcomeText(outcome), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

}  // namespace

QString updateOutcomeText(const UpdateOutcome& outcome) {
    switch (outcome.kind) {
        case UpdateOutcome::Kind::upToDate: return text("Meridune is up to date.");
        case UpdateOutcome::Kind::downloaded:
            return text("Meridune %@ is available. It was checked and saved to %@.", outcome.version.toStdString(),
                        QDir::toNativeSeparators(outcome.path).toStdString());
        case UpdateOutcome::Kind::failed:
            return text("Meridune couldn’t check for updates: %@", outcome.reason.toStdString());
    }
    return {};
}

// An empty `present` is replaced here, so `finish` can call `present_` without testing it.
FeedUpdater::FeedUpdater(FeedUpdaterSettings settings, Presenter present)
    : settings_(std::move(settings)), present_(present ? std::move(present) : Presenter(showDialog)) {}

FeedUpdater::~FeedUpdater() {
    if (reply_) reply_->abort();
    if (file_) file_->cancelWriting();
}

// Returns true at once when already started. The feed address and key are checked before anything
// is changed, so after a false return the updater is still unstarted and may be started again. The
// key must decode to exactly 32 bytes, which is 44 base64 characters with padding.
bool FeedUpdater::start() {
    if (started_) return true;
    const auto key = decodeBase64(settings_.publicKey.toStdString());
    if (!isSecureURL(settings_.feedURL.toStdString()) || !key || key->size() != key_.size()) return false;
    std::copy(key->begin(), key->end(), key_.begin());
    if (settings_.downloadFolder.isEmpty()) {
        settings_.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (settings_.downloadFolder.isEmpty()) settings_.downloadFolder = QDir::homePath();
    }
    network_ = new QNetworkAccessManager(this);
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Set before notifying, because observers are told the current value of `canCheckForUpdates`.
    started_ = true;
    observers_.notify();
    return true;
}

// Calls the observer once straight away with the present state, then again after each
// notification.
Observation FeedUpdater::observeCanCheck(std::function<void(bool)> observer) {
    observer(canCheckForUpdates());
    return observers_.observe([this, observer = std::move(observer)] { observer(canCheckForUpdates()); });
}

void FeedUpdater::checkForUpdates() {
    if (!canCheckForUpdates()) return;
    setBusy(true);
    fetchFeed();
}

// Notifies only on a real change, so setting the same state twice stays silent.
void FeedUpdater::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    observers_.notify();
}

// Needs the manager that `start` creates. The caller connects its own handlers to the reply and
// must release it with `deleteLater`; `reply_` is a QPointer and turns null when that happens.
QNetworkReply* FeedUpdater::get(const QUrl& url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(settings_.timeoutMilliseconds);
    request.setMaximumRedirectsAllowed(5);
    if (!settings_.extraCertificates.isEmpty()) {
        // Starts from the default configuration, so the extra authorities add to the system's
        // instead of replacing them.
        auto ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(settings_.extraCertificates);
        request.setSslConfiguration(ssl);
    }
    auto* reply = network_->get(request);
    // Every hop stays on https, whatever the server answers.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& next) {
        if (next.scheme().compare("https", Qt::CaseInsensitive) != 0) reply->abort();
    });
    reply_ = reply;
    return reply;
}

// The buffer and the flag are shared pointers because both handlers use them after this function
// has returned.
void FeedUpdater::fetchFeed() {
    auto* reply = get(QUrl(settings_.feedURL));
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, body, tooLarge] {
        body->append(reply->readAll());
        // Checked while data arrives, so an endless answer is cut off; the default limit is 1 <<
        // 20, or 1,048,576 bytes. The flag is set before `abort`, since aborting also emits
        // `finished`, whose handler reads it to report the size and not a cancelled transfer.
        if (body->size() > settings_.maximumFeedBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLarge] {
        // Deleted later, not now, because the reply is still emitting this signal.
        reply->deleteLater();
        if (*tooLarge) return finish(failure(text("The update feed is too large.")));
        if (reply->error() != QNetworkReply::NoError) return finish(failure(reply->errorString()));
        body->append(reply->readAll());
        feedArrived(*body);
    });
}

void FeedUpdater::feedArrived(const QByteArray& envelope) {
    const auto verdict = verifyFeed(std::string_view(envelope.constData(), static_cast<std::size_t>(envelope.size())),
                                    key_, settings_.applicationID.toStdString(), settings_.runningVersion.toStdString(),
                                    std::chrono::system_clock::now());
    if (const auto* error = std::get_if<FeedError>(&verdict)) return finish(failure(feedErrorText(*error)));
    const auto& release = std::get<FeedVerdict>(verdict);
    if (!release) return finish(outcomeOf(UpdateOutcome::Kind::upToDate));
    // The signed length is tested before a file is created or a request sent. A release of exactly
    // the maximum is accepted.
    if (release->length > static_cast<std::uint64_t>(settings_.maximumReleaseBytes))
        return finish(failure(text("The update is too large to download.")));
    download(*release);
}

// A plain name has 1 to 100 characters and starts with a letter or digit, so an empty name or
// ".profile" falls back to one built from the version. If "Meridune.tar.gz" exists, the number
// goes before the first dot: "Meridune-1.tar.gz", then "Meridune-2.tar.gz".
QString FeedUpdater::releasePath(const FeedRelease& release) const {
    // The file name comes from the signed address only when it is a plain name; never a path.
    auto name = QUrl(QString::fromStdString(release.url)).fileName();
    static const QRegularExpression plain("^[A-Za-z0-9][A-Za-z0-9._+-]{0,99}$");
    if (!plain.match(name).hasMatch())
        name = QStringLiteral("Meridune-%1").arg(QString::fromStdString(release.version));
    const QDir folder(settings_.downloadFolder);
    const QFileInfo info(name);
    auto path = folder.filePath(name);
    // Never replace a file the user already has.
    for (int n = 1; QFileInfo::exists(path); ++n) {
        const auto suffix = info.completeSuffix();
        path = folder.filePath(
            QStringLiteral("%1-%2%3").arg(info.baseName()).arg(n).arg(suffix.isEmpty() ? "" : "." + suffix));
    }
    return path;
}

// QSaveFile writes to a temporary file, and the final name appears only on `commit`. The file is
// opened before the request, so a folder that could not be made or written ends the check without
// a transfer.
void FeedUpdater::download(const FeedRelease& release) {
    QDir().mkpath(settings_.downloadFolder);
    file_ = std::make_unique<QSaveFile>(releasePath(release));
    if (!file_->open(QIODevice::WriteOnly)) {
        file_.reset();
        return finish(failure(text("The update could not be saved.")));
    }
    auto* reply = get(QUrl(QString::fromStdString(release.url)));
    auto hash = std::make_shared<SHA256>();
    auto received = std::make_shared<std::uint64_t>(0);
    auto overrun = std::make_shared<bool>(false);
    // `release` is captured by value, because the reference belongs to a local of `feedArrived`
    // that is gone when data arrives.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, hash, received, overrun, release] {
        const auto chunk = reply->readAll();
        *received += static_cast<std::uint64_t>(chunk.size());
        // With a signed length of 1000, chunks of 600 and 600 bring the count to 1200 and stop the
        // transfer; the second chunk is neither hashed nor written.
        if (*received > release.length) {
            *overrun = true;
            reply->abort();
            return;
        }
        hash->update(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        if (file_) file_->write(chunk);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, hash, received, overrun, release] {
        reply->deleteLater();
        // Taking the file out empties `file_`, and the local destroys it on every return below.
        auto file = std::move(file_);
        if (!file) return;
        const bool failed = reply->error() != QNetworkReply::NoError;
        // Length and digest must both agree. `finish` on the hash may run only once, and this is
        // its only call.
        const bool matches = !*overrun && *received == release.length && hash->finish() == release.sha256;
        if (failed || !matches) {
            // QSaveFile removes its temporary file: nothing unverified is left behind.
            file->cancelWriting();
            file->commit();
            // An overrun also leaves the reply with an error, from our own `abort`, so it is
            // reported as a mismatch.
            return finish(failure(failed && !*overrun ? reply->errorString()
                                                      : text("The download does not match the signed update.")));
        }
        const auto path = file->fileName();
        if (!file->commit()) return finish(failure(text("The update could not be saved.")));
        finish(outcomeOf(UpdateOutcome::Kind::downloaded, QString::fromStdString(release.version), path));
    });
}

// The busy state is cleared first, so a new check is already possible while the presenter runs.
void FeedUpdater::finish(UpdateOutcome outcome) {
    setBusy(false);
    present_(outcome);
}

}  // namespace vexa
