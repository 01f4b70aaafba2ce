#include "Vexa/Platform/Linux/FolderListing.h"

namespace vexa {

FolderListing::FolderListing(const char* path) : folder_(::opendir(path)) {}

FolderListing::FolderListing(FileDescriptor folder) {
    if (!folder.valid()) return;
    folder_.reset(::fdopendir(folder.get()));
    // The stream owns the descriptor from here on; without a stream it is closed with `folder`.
    if (folder_) static_cast<void>(folder.release());
}

void FolderListing::rewind() {
    if (folder_) ::rewinddir(folder_.get());
}

std::optional<std::string_view> FolderListing::next() {
    if (!folder_) return std::nullopt;
    while (const dirent* entry = ::readdir(folder_.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") return name;
    }
    return std::nullopt;
}

}  // namespace vexa
