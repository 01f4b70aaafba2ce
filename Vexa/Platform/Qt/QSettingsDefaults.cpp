#include "Vexa/Platform/Qt/QSettingsDefaults.h"

#include <sys/stat.h>

#include <mutex>

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include "Vexa/Platform/Log.h"

namespace vexa {

namespace {

// QSettings treats "/" and "\" as group separators: "a/b" would alias "a//b", and removing "a"
// would take "a/b" with it. Our keys are dotted names, so such keys are simply not accepted.
bool usableKey(const std::string& key) { return !key.empty() && key.find_first_of("/\\") == std::string::npos; }

QString qKey(const std::string& key) { return QString::fromStdString(key); }

QVariant toVariant(const Defaults::Value& value) {
    if (const auto* bytes = std::get_if<Defaults::Data>(&value)) {
        return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    }
    // Text is what an INI file gives back for every other type, so store it as text from the start:
    // the readings are then the same before and after the file is read again.
    return QString::fromStdString(Defaults::stringReading(value).value_or(std::string()));
}

std::optional<Defaults::Value> fromVariant(const QVariant& variant) {
    switch (variant.metaType().id()) {
        case QMetaType::QByteArray: {
            QByteArray bytes = variant.toByteArray();
            return Defaults::Value(Defaults::Data(bytes.begin(), bytes.end()));
        }
        case QMetaType::QString: return Defaults::Value(variant.toString().toStdString());
        default:
            // A hand-edited file can hold lists or other @Variant types; they have no reading here.
            return std::nullopt;
    }
}

// Whether a line of the file gives a value as "@Variant(…)", which QSettings turns into a value
// through QDataStream when it reads the file's section. A damaged one can claim a list of billions
// of elements, which Qt reserves before reading any of them: the program would end on the failed
// allocation. This program never writes such values (it writes text, where Qt doubles a leading
// "@", and @ByteArray), so a file holding one was written or damaged by something else.
bool scanForVariantValues(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) continue;
        QByteArray value = line.mid(equals + 1).trimmed();
        if (value.startsWith('"')) value = value.mid(1);
        if (value.startsWith("@Variant(")) return true;
    }
    return false;
}

// Which file is at the path. A successful sync replaces the file by rename, so the identity
// changes exactly when QSettings wrote it; its status alone cannot tell (it keeps the first
// error it met, and a read error hides a later write error).
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;
    long long size = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identify(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return FileIdentity{true,
                        info.st_dev,
                        info.st_ino,
                        static_cast<long long>(info.st_mtim.tv_sec),
                        static_cast<long long>(info.st_mtim.tv_nsec),
                        static_cast<long long>(info.st_size)};
}

template <typename Change>
bool writeSynced(const std::string& path, const std::string& key, Change change) {
    // A fresh object per write, so that its status tells about this write only.
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    const QString k = qKey(key);
    const bool hadValue = settings.contains(k);
    const QVariant previous = settings.value(k);
    const FileIdentity before = identify(path);

    change(settings, k);
    settings.sync();
    if (settings.status() != QSettings::AccessError && identify(path) != before) return true;

    // QSettings would keep the change pending and write it with some later, unrelated value.
    // Putting the previous value back keeps what this process reads equal to what the file holds.
    if (hadValue) {
        settings.setValue(k, previous);
    } else {
        settings.remove(k);
    }
    return false;
}

}  // namespace

// The verdict on the file as it was when last read for it.
struct QSettingsDefaults::VariantScan {
    std::mutex lock;
    std::optional<FileIdentity> scanned;
    bool holdsVariants = false;
};

QSettingsDefaults::QSettingsDefaults() : QSettingsDefaults(standardFilePath()) {}

QSettingsDefaults::~QSettingsDefaults() = default;

bool QSettingsDefaults::holdsVariantValues() const {
    const FileIdentity now = identify(path_);
    std::lock_guard guard(variantScan_->lock);
    if (variantScan_->scanned != now) {
        variantScan_->holdsVariants = now.exists && scanForVariantValues(path_);
        variantScan_->scanned = now;
    }
    return variantScan_->holdsVariants;
}

QSettingsDefaults::QSettingsDefaults(std::string filePath)
    : path_(std::move(filePath)), variantScan_(std::make_unique<VariantScan>()) {
    // Told once, when the process first opens its settings; a missing file is simply a first run.
    QFile file(QString::fromStdString(path_));
    if (!file.exists()) return;
    std::string why;
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString().toStdString();
    } else if (holdsVariantValues()) {
        static const Logger logger("vaz.uvarudorerur.vexa", "Settings");
        logger.error(
            "The settings file %{public}s cannot be read: it holds a value written as @Variant, which this "
            "program never writes. It is kept unchanged and nothing is saved to it; defaults are used until "
            "it is repaired or removed.",
            path_);
        return;
    } else if (QSettings(QString::fromStdString(path_), QSettings::IniFormat).status() == QSettings::FormatError) {
        why = "it is not a settings file";
    }
    if (why.empty()) return;
    static const Logger logger("vaz.uvarudorerur.vexa", "Settings");
    logger.error(
        "The settings file %{public}s cannot be read: %{public}s. It is kept unchanged; defaults are used "
        "until you change something.",
        path_, why);
}

std::string QSettingsDefaults::standardFilePath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (base + QStringLiteral("/vaz.uvarudorerur.vexa/defaults.ini")).toStdString();
}

bool QSettingsDefaults::contains(const std::string& key) const {
    if (!usableKey(key) || holdsVariantValues()) return false;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    return settings.contains(qKey(key));
}

std::optional<Defaults::Value> QSettingsDefaults::value(const std::string& key) const {
    if (!usableKey(key) || holdsVariantValues()) return std::nullopt;
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    QVariant stored = settings.value(qKey(key));
    if (!stored.isValid()) return std::nullopt;
    return fromVariant(stored);
}

bool QSettingsDefaults::setValue(const std::string& key, const Value& value) {
    if (!usableKey(key) || holdsVariantValues()) return false;
    QVariant variant = toVariant(value);
    return writeSynced(path_, key, [&](QSettings& settings, const QString& k) { settings.setValue(k, variant); });
}

bool QSettingsDefaults::remove(const std::string& key) {
    if (!usableKey(key)) return true;  // nothing can be stored under it
    if (holdsVariantValues()) return false;
    QSettings probe(QString::fromStdString(path_), QSettings::IniFormat);
    if (!probe.contains(qKey(key))) return true;
    return writeSynced(path_, key, [](QSettings& settings, const QString& k) { settings.remove(k); });
}

}  // namespace vexa
