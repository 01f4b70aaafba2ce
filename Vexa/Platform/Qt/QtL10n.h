#pragma once

#include <string>

namespace vexa {

/// Looks a key up with QCoreApplication::translate in the "Meridune" context. A key without a
/// translation stands for itself, except the few that name the Mac's own places, keys or units
/// ("macOS", "Login Items", "⌃⌥G", "Activity Monitor", "pt", "Zero KB"), which read in their Linux
/// desktop words. Each key is looked up once per thread: the program installs no Qt translator
/// after it has started, so what a key reads as does not change while it runs.
std::string qtTranslate(const std::string& key);

/// Makes qtTranslate the process-wide translator of L10n.
void installQtTranslator();

}  // namespace vexa
