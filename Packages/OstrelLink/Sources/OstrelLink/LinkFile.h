#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkPaths.h"

namespace ostrellink {

/// Reads link documents. The tree is shared with other apps, so what stands at a document's
/// place is checked before it is read: only a regular file of bounded size is a document.
namespace LinkFile {

/// No link document comes near this; a larger file is refused rather than read into memory.
inline constexpr std::size_t maximumDocumentSize = 16 * 1024 * 1024;

/// The file's bytes, or none when nothing exists at the path. Throws LinkError (POSIX domain)
/// when it cannot be read, and when what is there is not a regular file (a symbolic link gives
/// ELOOP, a folder EISDIR, a FIFO, socket or device EINVAL; none of them is opened in a way that
/// could wait) or is larger than maximumDocumentSize (EFBIG).
std::optional<std::string> read(const std::filesystem::path& path);

/// The same for the file `name` in an open link folder, opened relative to its descriptor.
std::optional<std::string> read(const LinkFolder& folder, const std::string& name);

/// What tells one version of a file from another without reading it: a document replaced by
/// rename has another inode, one rewritten in place another size or modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

/// The stamp of what stands at `name` in the folder, not following a link; none when nothing does
/// or it cannot be looked at.
std::optional<FileStamp> stamp(const LinkFolder& folder, const std::string& name);

/// As read above, and `stamp` receives the stamp of the very file that was read (or, when what
/// stands there is refused before opening, of that).
std::optional<std::string> read(const LinkFolder& folder, const std::string& name, FileStamp& stamp);

/// The same for a document of the link tree: its folder is reached from the tree's root without
/// following links (LinkFolder::open, nothing made); a missing folder reads as a missing file, a
/// refused one throws its OstrelLink.unsafeFolder error.
std::optional<std::string> read(const LinkPaths& tree, const std::filesystem::path& file);

}  // namespace LinkFile

}  // namespace ostrellink
