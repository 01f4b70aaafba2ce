#pragma once

#include <string>

namespace vexa {

/// Looks a key up with QCoreApplication::translate in the "Meridune" context. A key without a
/// translation stands for itself, except the few that name the Mac's own places, keys or units
/// ("macOS", "Login Items", "⌃⌥G", "Activity Monitor", "pt", "Zero KB"), which read in their Linux
/// desktop words. Once installQtTranslator has run with an application, each thread looks a key
/// up once until the application's translators change.
std::string qtTranslate(const std::string& key);

/// Makes qtTranslate the process-wide translator of L10n; called on the application's thread, it
/// also watches the application's translators.
void installQtTranslator();

}  // namespace vexa
