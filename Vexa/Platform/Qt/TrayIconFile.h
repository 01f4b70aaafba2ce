#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <optional>

namespace vexa {

/// The wide image of one status item as a PNG file, for hosts that take an image only by file name.
/// The files live in a private folder (0700) under the runtime folder; every change gets a new
/// name so the host never reads a half-written or cached old file, the previous file is removed,
/// and nothing is left behind when the item goes.
class TrayIconFile {
public:
    /// `folder` is made (0700) on first use; `stem` starts every file name.
    TrayIconFile(std::filesystem::path folder, QString stem);
    ~TrayIconFile();
    TrayIconFile(const TrayIconFile&) = delete;
    TrayIconFile& operator=(const TrayIconFile&) = delete;

    /// The private folder under $XDG_RUNTIME_DIR, or none without a runtime folder.
    static std::optional<std::filesystem::path> defaultFolder();

    /// Writes the image to a new file and removes the previous one; the new path, or empty on failure
    /// (the previous file is then kept).
    QString write(const QImage& image);
    QString path() const { return current_; }

private:
    bool ensureFolder();
    void removeCurrent();

    std::filesystem::path folder_;
    QString stem_;
    QString current_;
    unsigned counter_ = 0;
};

}  // namespace vexa
