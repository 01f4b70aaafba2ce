#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vexa {

/// The folder a Linux source reads /proc, /sys and /dev under: "/" on the machine itself, a
/// fixture tree in tests.
class RootFolder {
public:
    RootFolder(const char* root = "/") : RootFolder(std::string(root)) {}
    RootFolder(std::string root);
    RootFolder(const std::filesystem::path& root) : RootFolder(root.string()) {}

    /// `absolute` (a path that starts with "/") under the root.
    std::string path(std::string_view absolute) const;
    /// The root as a prefix for absolute paths: "" for "/", else the folder without a trailing
    /// slash.
    const std::string& prefix() const { return prefix_; }

private:
    std::string prefix_;
};

}  // namespace vexa
