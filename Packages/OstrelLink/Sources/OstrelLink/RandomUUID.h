#pragma once

#include <string>
#include <string_view>

namespace ostrellink {

/// A random (version 4) UUID in upper-case text. Names that writers in several processes pick at
/// once (temporary files, write-test files) are built from it so they never collide.
std::string randomUUIDText();

/// Whether the text has the form randomUUIDText gives: 8-4-4-4-12 hexadecimal digits.
bool isUUIDText(std::string_view text);

}  // namespace ostrellink
