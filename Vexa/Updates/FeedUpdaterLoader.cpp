#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

#include "Vexa/Platform/Log.h"
#include "Vexa/Updates/FeedUpdaterModule.h"

namespace vexa {

namespace {
const Logger& logger() {
    static const Logger instance("vaz.uvarudorerur.vexa", "Updates");
    return instance;
}
}  // namespace

QString feedUpdaterModulePath(const QString& programFolder) {
    const QDir folder(programFolder);
    const QString beside = folder.filePath(QStringLiteral(MERIDUNE_FEED_UPDATER_MODULE));
    if (QFileInfo::exists(beside)) return beside;
    return QDir::cleanPath(folder.filePath(QStringLiteral(MERIDUNE_FEED_UPDATER_INSTALLED)));
}

UpdaterFactory feedUpdaterModuleFactory(QString modulePath, FeedUpdaterModuleSettings settings) {
    return [modulePath = std::move(modulePath), settings = std::move(settings)]() -> std::unique_ptr<Updater> {
        // A loaded library stays loaded for the rest of the process (QLibrary only unloads when
        // told), so the updaters it made can outlive this call.
        QLibrary module(modulePath);
        const auto entry = reinterpret_cast<FeedUpdaterModuleEntry>(module.resolve(feedUpdaterModuleEntryName));
        if (!entry) {
            logger().error("The software updater could not be loaded: %{public}s", module.errorString().toStdString());
            return nullptr;
        }
        return std::unique_ptr<Updater>(entry(settings));
    };
}

}  // namespace vexa
