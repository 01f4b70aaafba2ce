#pragma once

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Vexa/Platform/Linux/FileDescriptor.h"

namespace vexa {

/// The names in a folder, in the system's order, "." and ".." left out. Names are handed out
/// one at a time without copying, so listing /proc at every sample allocates nothing per entry.
class FolderListing {
public:
    explicit FolderListing(const char* path);
    explicit FolderListing(const std::string& path) : FolderListing(path.c_str()) {}
    /// Lists the folder open in `folder`, which it takes over.
    explicit FolderListing(FileDescriptor folder);

    /// Whether the folder could be opened.
    bool valid() const { return folder_ != nullptr; }
    /// The next name, valid until the next call; none at the end.
    std::optional<std::string_view> next();
    /// Starts again at the first name: a listing kept open reads the folder afresh without
    /// looking it up and opening it again.
    void rewind();

private:
    struct Close {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    std::unique_ptr<DIR, Close> folder_;
};

}  // namespace vexa
