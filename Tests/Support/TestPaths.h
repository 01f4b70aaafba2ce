#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexa::testing {

/// Root of Tests/Fixtures (set by ctest; falls back to the source layout for direct runs).
inline std::filesystem::path fixturesRoot() {
    if (const char* env = std::getenv("MERIDUNE_FIXTURES")) return env;
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "Fixtures";
}

/// Folder in the build tree where tests leave screenshots and other artefacts for a person.
inline std::filesystem::path testOutputDir() {
    std::filesystem::path dir =
        std::getenv("MERIDUNE_TEST_OUTPUT") ? std::getenv("MERIDUNE_TEST_OUTPUT") : "test-output";
    std::filesystem::create_directories(dir);
    return dir;
}

/// A fresh temporary folder, removed when the object goes away.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "meridune-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vexa::testing
