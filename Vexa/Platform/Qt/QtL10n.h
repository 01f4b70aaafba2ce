#pragma once

#include <string>

namespace vexa {

/// Looks a key up with QCoreApplication::translate in the "Meridune" context; a key without a
/// translation stands for itself.
std::string qtTranslate(const std::string& key);

/// Makes qtTranslate the process-wide translator of L10n.
void installQtTranslator();

}  // namespace vexa
