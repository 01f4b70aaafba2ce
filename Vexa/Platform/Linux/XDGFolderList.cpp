/*
 * Splits the list in one left-to-right pass; duplicates stay.
 */
#include "Vexa/Platform/Linux/XDGFolderList.h"

namespace vexa {

std::vector<std::filesystem::path> xdgFolderList(std::string_view list) {
    std::vector<std::filesystem::path> folders;
    while (true) {
        const auto colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
        // The last entry has no colon, so it is added before this test.
        if (colon == std::string_view::npos) return folders;
        list.remove_prefix(colon + 1);
    }
}

}  // namespace vexa
