#include "Vexa/Platform/Linux/FolderListing.h"

namespace vexa {

FolderListing::FolderListing(const char* path) : folder_(::opendir(path)) {}

std::optional<std::string_view> FolderListing::next() {
    if (!folder_) return std::nullopt;
    while (const dirent* entry = ::readdir(folder_.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") return name;
    }
    return std::nullopt;
}

}  // namespace vexa
