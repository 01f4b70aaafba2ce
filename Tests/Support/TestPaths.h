#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexa::testing {

/// Root of Tests/Fixtures (the build passes its path; MERIDUNE_FIXTURES overrides it).
inline std::filesystem::path fixturesRoot() {
    if (const char* env = std::getenv("MERIDUNE_FIXTURES")) return env;
#ifdef MERIDUNE_FIXTURES_DIR
    return MERIDUNE_FIXTURES_DIR;
#else
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "Fixtures";
#endif
}

/// Folder in the build tree where tests leave screenshots and other artefacts for a person.
inline std::filesystem::path testOutputDir() {
#ifdef MERIDUNE_TEST_OUTPUT_DIR
    std::filesystem::path dir = MERIDUNE_TEST_OUTPUT_DIR;
#else
    std::filesystem::path dir = "test-output";
#endif
    if (const char* env = std::getenv("MERIDUNE_TEST_OUTPUT")) dir = env;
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
