/*
 * Finds applications through their desktop entries, starts them as detached processes, and opens
 * URLs either in a named application or in the desktop's default one. The lookups share folders_,
 * fixed at construction, and go through DesktopEntry::find each time, so no entry is kept between
 * calls. Both openURL overloads pass the text through strictURL first, and failures come back as
 * false or an empty optional.
 */
#include "Vexa/Platform/Qt/QtWorkspace.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "Vexa/Platform/Linux/DesktopEntry.h"

namespace vexa {
namespace {

QString qString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A complete absolute URL with a scheme; anything else is refused rather than guessed at.
std::optional<QUrl> strictURL(std::string_view text) {
    QUrl url(qString(text), QUrl::StrictMode);
    // A relative text such as "docs/a.html" has no scheme and is refused here.
    if (!url.isValid() || url.isRelative() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}

// The program is started directly: no shell ever sees the arguments.
bool start(const DesktopEntry& entry, const std::optional<std::vector<std::string>>& command) {
    if (!command) return false;
    QStringList arguments;
    // Element 0 is the program itself: {"app", "-n", "x"} starts app with the arguments "-n" and
    // "x".
    for (std::size_t i = 1; i < command->size(); ++i) arguments << QString::fromStdString((*command)[i]);
    const QString folder =
        entry.workingDirectory ? QString::fromStdString(entry.workingDirectory->string()) : QString();
    // True means that the process started, not that it went on to succeed.
    return QProcess::startDetached(QString::fromStdString(command->front()), arguments, folder);
}

}  // namespace

QtWorkspace::QtWorkspace()
    : QtWorkspace(DesktopEntry::applicationFolders([](const char* name) -> std::optional<std::string> {
          const char* value = std::getenv(name);
          // An unset variable stays distinct from one set to an empty string.
          if (!value) return std::nullopt;
          return std::string(value);
      })) {}

QtWorkspace::QtWorkspace(std::vector<std::filesystem::path> applicationFolders)
    : folders_(std::move(applicationFolders)) {}

std::optional<std::string> QtWorkspace::applicationLocation(std::string_view identifier) const {
    auto entry = DesktopEntry::find(identifier, folders_);
    if (!entry) return std::nullopt;
    return entry->location.string();
}

bool QtWorkspace::launch(std::string_view applicationIdentifier) {
    auto entry = DesktopEntry::find(applicationIdentifier, folders_);
    return entry && start(*entry, entry->launchCommand());
}

bool QtWorkspace::openURL(std::string_view url, std::string_view applicationIdentifier) {
    if (!strictURL(url)) return false;
    auto entry = DesktopEntry::find(applicationIdentifier, folders_);
    // The entry gets the caller's own text; the QUrl parsed above serves only as a check.
    return entry && start(*entry, entry->command(url));
}

bool QtWorkspace::openURL(std::string_view url) {
    auto checked = strictURL(url);
    return checked && QDesktopServices::openUrl(*checked);
}

}  // namespace vexa
