#pragma once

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

}  // namespace AtomicFileWriter

}  // namespace ostrellink
