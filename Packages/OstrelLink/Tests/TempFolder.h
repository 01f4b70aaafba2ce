/*
 * Gives each test a folder of its own on disk and small helpers to write, read and list files in
 * it. The folder lasts as long as its TempFolder object, so paths taken from it must not be used
 * after that.
 */
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ostrellink::testing {

/// A fresh temporary folder, removed with everything in it when the object goes away.
class TempFolder {
public:
    TempFolder() {
        // A mutable string, because mkdtemp replaces the six X in place with the unique part.
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrellink-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // With an error code remove_all reports failure without a filesystem_error, which must not
        // escape a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

/// Names in the folder, without "." and "..".
inline std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        result.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting lets tests compare whole lists.
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace ostrellink::testing
