/*
 * Builds the paths of the link tree below a root and works out where that root lies. The path
 * members only join names and never touch the disk; those that take an app identifier pass it
 * through fileName, which throws when it cannot name a file. appGroupRoot derives the container
 * from the environment, makes it when missing, and reports failure with a log line and an empty
 * result instead of throwing a LinkError.
 */
#include "OstrelLink/LinkPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkLog.h"

extern char** environ;

namespace ostrellink {

namespace fs = std::filesystem;

namespace {

std::string fileName(const AppID& app) {
    // The explicit length of 2 keeps the NUL in the search set; as a plain C string the literal
    // would end after the slash.
    if (app.rawValue.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        throw LinkError::posix(EINVAL, "an app identifier holding \"/\" or NUL cannot name a file");
    }
    // The suffix makes even "." and ".." ordinary names: ".." becomes "...json".
    return app.rawValue + ".json";
}

std::optional<std::string> variable(const LinkEnvironment& environment, const char* name) {
    const auto it = environment.find(name);
    // A variable set to nothing counts as unset, so callers go on to their next choice.
    if (it == environment.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::optional<fs::path> homeFolder(const LinkEnvironment& environment) {
    // An absolute HOME wins; a relative or missing one falls through to the account entry of the
    // effective user.
    if (auto home = variable(environment, "HOME"); home && fs::path(*home).is_absolute()) return fs::path(*home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        fs::path(found->pw_dir).is_absolute()) {
        // pw_dir points into the local buffer, so it is copied into a path before the function
        // returns.
        return fs::path(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<fs::path> dataHome(const LinkEnvironment& environment) {
    // The base-directory rules: a relative XDG_DATA_HOME is invalid and ignored.
    if (auto data = variable(environment, "XDG_DATA_HOME"); data && fs::path(*data).is_absolute()) {
        return fs::path(*data);
    }
    // With HOME=/home/ana and no usable XDG_DATA_HOME this gives /home/ana/.local/share.
    if (auto home = homeFolder(environment)) return *home / ".local" / "share";
    return std::nullopt;
}

// The name is used without a suffix, unlike in fileName, so "." and ".." must be refused too: they
// would make the container the data folder itself or its parent.
bool isUsableFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

void logUnavailable(const std::string& why) {
    LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error, "Container unavailable: " + why);
}

}  // namespace

LinkEnvironment processEnvironment() {
    LinkEnvironment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        // Splitting at the first equals sign keeps later ones in the value: "A=b=c" gives A the
        // value "b=c". Entries without one are skipped.
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

fs::path LinkPaths::versionRoot() const { return root / "OstrelLink" / "v1"; }
fs::path LinkPaths::apps() const { return versionRoot() / "apps"; }
fs::path LinkPaths::acks() const { return versionRoot() / "acks"; }
fs::path LinkPaths::subscriptions() const { return versionRoot() / "subscriptions"; }
fs::path LinkPaths::vexaItems() const { return versionRoot() / "vexa" / "items.json"; }
fs::path LinkPaths::vexaLive() const { return versionRoot() / "vexa" / "live.json"; }
fs::path LinkPaths::priselMode() const { return versionRoot() / "prisel" / "mode.json"; }
fs::path LinkPaths::ferrowProfile() const { return versionRoot() / "ferrow" / "profile.json"; }

fs::path LinkPaths::presence(const AppID& app) const { return apps() / fileName(app); }
fs::path LinkPaths::inbox(const AppID& receiver) const { return versionRoot() / "inbox" / fileName(receiver); }
// The lock is a file of its own beside the inbox: for the receiver "a" the inbox is a.json and the
// lock a.json.lock.
fs::path LinkPaths::inboxLock(const AppID& receiver) const {
    return versionRoot() / "inbox" / (fileName(receiver) + ".lock");
}
fs::path LinkPaths::ack(const AppID& receiver) const { return acks() / fileName(receiver); }
fs::path LinkPaths::subscription(const AppID& app) const { return subscriptions() / fileName(app); }

std::optional<fs::path> LinkPaths::appGroupRoot(const std::string& groupID) {
    return appGroupRoot(groupID, processEnvironment());
}

std::optional<fs::path> LinkPaths::appGroupRoot(const std::string& groupID, const LinkEnvironment& environment) {
    if (!isUsableFolderName(groupID)) {
        logUnavailable("the group identifier cannot name a folder");
        return std::nullopt;
    }
    const auto data = dataHome(environment);
    if (!data) {
        logUnavailable("no data folder (neither XDG_DATA_HOME nor a home folder)");
        return std::nullopt;
    }
    const fs::path container = *data / groupID;

    // Missing folders on the way are made private, as the base-directory rules ask. Whether what
    // stands there may serve as the link's root is for the root's checks to say: a container that
    // the link refuses turns the link off rather than sending it where no sibling looks.
    struct stat info {};
    // lstat does not follow a link, so even a dangling symbolic link counts as present and is left
    // for the root's checks to judge. Any failure, not just a missing entry, leads to the attempt
    // below, whose error then explains the cause.
    if (::lstat(container.c_str(), &info) != 0) {
        try {
            // A folder that another program makes between the lstat and this call is no error,
            // since makeMissingFolders accepts an existing path.
            makeMissingFolders(container);
        } catch (const LinkError& error) {
            logUnavailable(error.what());
            return std::nullopt;
        }
    }
    return container;
}

fs::path LinkPaths::fallbackRoot() {
    // Without any home folder the path starts at "/", so a caller always gets an absolute path.
    // Nothing is created or logged here.
    const fs::path home = homeFolder(processEnvironment()).value_or(fs::path("/"));
    return home / "Library" / "Application Support" / "Ostrel" / "Link";
}

}  // namespace ostrellink
