#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "OstrelLink/Identifiers.h"

namespace ostrellink {

/// A process environment: variable name to value.
using LinkEnvironment = std::map<std::string, std::string>;

/// The environment of this process.
LinkEnvironment processEnvironment();

/// Where every link document lives below a root folder. Locations are computed on each call;
/// computing one creates nothing on disk.
///
/// An app identifier becomes a file name as it is, with ".json" after it. Identifiers come from
/// other apps, so one that could leave its folder or cut the path short (one holding "/" or NUL)
/// never becomes a path: the per-app members throw LinkError (POSIX domain, EINVAL) for it.
struct LinkPaths {
    std::filesystem::path root;

    /// The root of this version of the layout: root + "OstrelLink/v1".
    std::filesystem::path versionRoot() const;
    std::filesystem::path apps() const;
    std::filesystem::path acks() const;
    std::filesystem::path subscriptions() const;
    std::filesystem::path vexaItems() const;
    std::filesystem::path vexaLive() const;
    /// Siblings' documents; this app neither reads nor writes them.
    std::filesystem::path priselMode() const;
    std::filesystem::path ferrowProfile() const;

    /// apps/<id>.json: the presence document of the app.
    std::filesystem::path presence(const AppID& app) const;
    /// inbox/<id>.json: the inbox of the receiving app.
    std::filesystem::path inbox(const AppID& receiver) const;
    /// inbox/<id>.json.lock: the file senders to that inbox lock while they append.
    std::filesystem::path inboxLock(const AppID& receiver) const;
    /// acks/<id>.json: the acknowledgements written by the receiving app.
    std::filesystem::path ack(const AppID& receiver) const;
    /// subscriptions/<id>.json: the subscription document of the app.
    std::filesystem::path subscription(const AppID& app) const;

    /// The shared container of the application group, $XDG_DATA_HOME/<group identifier>, created
    /// with mode 0700 (with any missing folder above it) when missing. None when the data folder
    /// cannot be found or made. What stands there is not judged here: the resolver does.
    static std::optional<std::filesystem::path> appGroupRoot(const std::string& groupID);
    /// The same, with XDG_DATA_HOME and HOME taken from the given environment.
    static std::optional<std::filesystem::path> appGroupRoot(const std::string& groupID,
                                                             const LinkEnvironment& environment);
    /// "Library/Application Support/Ostrel/Link" in the user's home folder, where the other apps
    /// of the suite look when there is no container.
    static std::filesystem::path fallbackRoot();

    bool operator==(const LinkPaths&) const = default;
};

}  // namespace ostrellink
