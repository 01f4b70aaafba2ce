#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "OstrelLink/JSONCoding.h"
#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkPaths.h"

namespace ostrellink {

/// Writes link documents whole and replaces them in one step, so that a reader in another
/// process sees the old or the new document and never a part of one; readers take no lock.
namespace AtomicFileWriter {

/// Puts the bytes in a fresh temporary file in the destination's folder (creating the folder
/// chain) and renames it onto the destination. For files outside the link tree, such as the
/// container's write test; the documents of the tree go through the LinkPaths form below. Throws LinkError (POSIX
/// domain, errno code). After any failure the destination is as it was and no temporary file of this call remains.
void writeBytes(std::string_view bytes, const std::filesystem::path& destination);

/// Encodes the value as compact link JSON, then writes it as above. An encoding failure is
/// thrown before any file or folder is touched.
template <typename T>
void write(const T& value, const std::filesystem::path& destination) {
    writeBytes(LinkJSON::encoder(false).encode(value), destination);
}

/// The same within an open link folder: the temporary file is made and renamed onto `name`
/// relative to the folder's descriptor, so nothing follows a link that replaced the folder.
void writeBytes(std::string_view bytes, const LinkFolder& folder, const std::string& name);

/// The same for a document of the link tree: its folder is reached from the tree's root without
/// following links and made when missing (LinkFolder::open); a refused folder throws its
/// OstrelLink.unsafeFolder error before anything is written.
void writeBytes(std::string_view bytes, const LinkPaths& tree, const std::filesystem::path& destination);

template <typename T>
void write(const T& value, const LinkFolder& folder, const std::string& name) {
    writeBytes(LinkJSON::encoder(false).encode(value), folder, name);
}

template <typename T>
void write(const T& value, const LinkPaths& tree, const std::filesystem::path& destination) {
    writeBytes(LinkJSON::encoder(false).encode(value), tree, destination);
}

/// A writer that is killed between creating its temporary file and the rename leaves the file
/// behind. No live writer keeps one for anywhere near this long.
inline constexpr std::chrono::seconds abandonedTemporaryAge{std::chrono::minutes(5)};

/// Removes from the folder the temporary files of this writer (named ".ostrellink-" + UUID +
/// ".tmp", regular files only) last modified at least `minimumAge` ago, and returns how many it
/// removed. Symbolic links are never followed, neither the folder itself nor its entries. Best
/// effort: a missing or unreadable folder removes nothing.
std::size_t removeAbandonedTemporaryFiles(const std::filesystem::path& folder,
                                          std::chrono::seconds minimumAge = abandonedTemporaryAge);
/// The same within an open link folder.
std::size_t removeAbandonedTemporaryFiles(const LinkFolder& folder,
                                          std::chrono::seconds minimumAge = abandonedTemporaryAge);

}  // namespace AtomicFileWriter

}  // namespace ostrellink
