/*
 * Saves tray images as PNG files in a folder named after the process, each under a new name.
 * write() checks the folder, encodes the image in memory, writes and closes the new file, and only
 * then removes the previous one, so current_ is either empty or names a file that was written in
 * full.
 */
#include "Vexa/Platform/Qt/TrayIconFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vexa {

TrayIconFile::TrayIconFile(std::filesystem::path folder, QString stem)
    : folder_(std::move(folder)), stem_(std::move(stem)) {}

TrayIconFile::~TrayIconFile() {
    removeCurrent();
    // The folder is shared by the items of this process: the last one out removes it.
    std::error_code ignored;
    // Removing a folder that still holds files fails, and the error is ignored, so other items
    // keep theirs.
    std::filesystem::remove(folder_, ignored);
}

std::optional<std::filesystem::path> TrayIconFile::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path is refused like a missing one, as it would depend on the working directory.
    if (!runtime || runtime[0] != '/') return std::nullopt;
    return std::filesystem::path(runtime) / ("meridune-tray-" + std::to_string(::getpid()));
}

bool TrayIconFile::ensureFolder() {
    const std::string path = folder_.string();
    // An existing folder is expected, since several items share it; the checks below decide
    // whether it may be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Someone else's folder or a link planted under this name is never written into.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

QString TrayIconFile::write(const QImage& image) {
    if (image.isNull() || !ensureFolder()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};

    const std::filesystem::path file = folder_ / (stem_.toStdString() + "-" + std::to_string(++counter_) + ".png");
    // O_EXCL makes the call fail if the name already exists, even as a link.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    qsizetype written = 0;
    while (written < png.size()) {
        // A write may take only part of the data, so each round resumes after the bytes already
        // written.
        const ssize_t n = ::write(fd, png.constData() + written, std::size_t(png.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    // Some write errors are reported only on closing, so this result counts too.
    const bool closed = ::close(fd) == 0;
    const bool ok = written == png.size() && closed;
    if (!ok) {
        ::unlink(file.c_str());
        return {};
    }
    removeCurrent();
    current_ = QString::fromStdString(file.string());
    return current_;
}

void TrayIconFile::removeCurrent() {
    if (current_.isEmpty()) return;
    ::unlink(current_.toStdString().c_str());
    current_.clear();
}

}  // namespace vexa
