#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "OstrelLink/JSONCoding.h"

namespace ostrellink {

/// Writes link documents whole and replaces them in one step, so that a reader in another
/// process sees the old or the new document and never a part of one; readers take no lock.
namespace AtomicFileWriter {

/// Puts the bytes in a fresh temporary file in the destination's folder (creating the folder
/// chain) and renames it onto the destination. Throws LinkError (POSIX domain, errno code). After
/// any failure the destination is as it was and no temporary file of this call remains.
void writeBytes(std::string_view bytes, const std::filesystem::path& destination);

/// Encodes the value as compact link JSON, then writes it as above. An encoding failure is
/// thrown before any file or folder is touched.
template <typename T>
void write(const T& value, const std::filesystem::path& destination) {
    writeBytes(LinkJSON::encoder(false).encode(value), destination);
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

}  // namespace AtomicFileWriter

}  // namespace ostrellink
