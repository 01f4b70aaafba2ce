#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/Updater.h"
#include "Vexa/Updates/UpdateFeed.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace vexa {

struct FeedUpdaterSettings {
    QString feedURL{};
    /// The feed's signing key, base64 of 32 bytes.
    QString publicKey{};
    QString applicationID{};
    QString runningVersion{};
    /// Where a verified release is saved; the user's download folder when empty.
    QString downloadFolder{};
    /// A transfer that receives nothing for this long is given up.
    int timeoutMilliseconds = 30'000;
    std::int64_t maximumFeedBytes = 1 << 20;
    std::int64_t maximumReleaseBytes = std::int64_t{1} << 30;
    /// Certificate authorities trusted besides the system's (a test's own server).
    QList<QSslCertificate> extraCertificates{};
};

/// What a check came to, as the user is told.
struct UpdateOutcome {
    enum class Kind { upToDate, downloaded, failed };
    Kind kind = Kind::failed;
    QString version{};
    /// Where the verified release was saved.
    QString path{};
    /// Why the check failed.
    QString reason{};
};

/// The sentence a person reads for an outcome.
QString updateOutcomeText(const UpdateOutcome& outcome);

/// Checks a signed feed over https and downloads the newest release into the download folder,
/// keeping it only when its length and SHA-256 match what the feed signed. Nothing downloaded is
/// ever opened, unpacked or run: the user is told where the file is. Main thread only.
class FeedUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    using Presenter = std::function<void(const UpdateOutcome&)>;

    /// The default presenter shows a small dialog.
    explicit FeedUpdater(FeedUpdaterSettings settings, Presenter present = {});
    ~FeedUpdater() override;

    bool start() override;
    bool canCheckForUpdates() const override { return started_ && !busy_; }
    Observation observeCanCheck(std::function<void(bool)> observer) override;
    void checkForUpdates() override;

private:
    void fetchFeed();
    void feedArrived(const QByteArray& envelope);
    void download(const FeedRelease& release);
    void finish(UpdateOutcome outcome);
    void setBusy(bool busy);
    QNetworkReply* get(const QUrl& url);
    QString releasePath(const FeedRelease& release) const;

    FeedUpdaterSettings settings_;
    Presenter present_;
    std::array<std::uint8_t, 32> key_{};
    bool started_ = false;
    bool busy_ = false;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QSaveFile> file_;
    ObserverList observers_;
};

}  // namespace vexa
