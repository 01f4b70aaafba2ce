#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace vexa {

/// The folders of a colon-separated XDG base-directory list ($XDG_DATA_DIRS, $XDG_CONFIG_DIRS) in
/// order of precedence. Relative and empty entries are not valid there and are passed over.
std::vector<std::filesystem::path> xdgFolderList(std::string_view list);

}  // namespace vexa
