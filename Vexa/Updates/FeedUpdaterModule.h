#pragma once

#include <QString>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Updater.h"

namespace vexa {

// The feed updater is a module of its own, loaded the first time the user checks for updates: Qt
// Network and the libraries it brings cost no memory in the sessions that never check. The program
// hands the module plain values and its translator, and the module keeps nothing of the program's.

/// What the program tells the module about the feed.
struct FeedUpdaterModuleSettings {
    QString feedURL{};
    QString publicKey{};
    QString applicationID{};
    QString runningVersion{};
    /// The program's translator, for the texts the updater shows.
    L10n::Translator translator = nullptr;
};

/// The module's one entry point: a new, unstarted updater that the caller owns.
using FeedUpdaterModuleEntry = Updater* (*)(const FeedUpdaterModuleSettings& settings);
inline constexpr const char* feedUpdaterModuleEntryName = "meridune_make_feed_updater";

/// Where the module of a program in `programFolder` is: next to the program in the build folder,
/// where the install step puts it otherwise.
QString feedUpdaterModulePath(const QString& programFolder);

/// Makes updaters from the module at `modulePath`, loading it when the first one is asked for and
/// keeping it loaded. When the module cannot be loaded, logs why and makes none: the update service
/// then reports that the updater could not start, and the next request tries again.
UpdaterFactory feedUpdaterModuleFactory(QString modulePath, FeedUpdaterModuleSettings settings);

}  // namespace vexa
