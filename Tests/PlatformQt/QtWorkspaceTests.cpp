/*
 * Checks how the workspace finds applications by their desktop entries and starts them, with or
 * without a URL. Each test writes its own entries into a temporary folder and points the workspace
 * at it. To see what a started program really receives, one entry runs a shell script that writes
 * its arguments to a file, which the test then waits for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Qt/QtWorkspace.h"

using namespace vexa;
using vexa::testing::TempDir;

namespace {

// A program that writes how many arguments it got and each on a line of its own, beside itself.
std::filesystem::path argumentProbe(const std::filesystem::path& folder) {
    const auto probe = folder / "probe";
    // The script writes to a side file and renames it when complete, so a reader that sees the
    // final name sees the whole text.
    std::ofstream(probe) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >\"$0.part\" && mv \"$0.part\" \"$0.arguments\"\n";
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    return probe;
}

// What the probe wrote, waiting for the started process to finish.
std::string probedArguments(const std::filesystem::path& probe) {
    const auto written = std::filesystem::path(probe.string() + ".arguments");
    // Waits at most 1000 x 10 ms, about 10 seconds. On a timeout the text stays empty and the
    // caller's comparison fails.
    for (int i = 0; i < 1000 && !std::filesystem::exists(written); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream file(written);
    std::ostringstream text;
    text << file.rdbuf();
    // Removed so that the next start of the same probe is waited for, instead of reading this
    // answer again.
    std::filesystem::remove(written);
    return text.str();
}

void install(const std::filesystem::path& folder, const std::string& identifier, const std::string& exec) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (identifier + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Probe\nExec=" << exec << "\n";
}

}  // namespace

TEST(QtWorkspace, StartsInstalledApplicationsDirectly) {
    TempDir data;
    const auto folder = data.path() / "applications";
    install(folder, "org.example.Present", "true %u");
    // The entry is valid but its program is not there, so finding the entry alone must not count
    // as success.
    install(folder, "org.example.Missing", "/nonexistent/meridune-probe %u");
    QtWorkspace workspace({folder});

    EXPECT_EQ(workspace.applicationLocation("org.example.Present"), (folder / "org.example.Present.desktop").string());
    EXPECT_EQ(workspace.applicationLocation("org.example.Absent"), std::nullopt);

    EXPECT_TRUE(workspace.openURL("rovoradovide://speed", "org.example.Present"));
    EXPECT_FALSE(workspace.openURL("rovoradovide://speed", "org.example.Missing")) << "the program does not exist";
    EXPECT_FALSE(workspace.openURL("rovoradovide://speed", "org.example.Absent"));
    EXPECT_FALSE(workspace.openURL("not a url", "org.example.Present"));
    EXPECT_FALSE(workspace.openURL("relative/path", "org.example.Present"));
}

TEST(QtWorkspace, LaunchHandsTheApplicationNothingToOpen) {
    TempDir data;
    const auto folder = data.path() / "applications";
    const auto probe = argumentProbe(data.path());
    install(folder, "org.example.Monitor", probe.string() + " %u --new-window");
    QtWorkspace workspace({folder});

    ASSERT_TRUE(workspace.launch("org.example.Monitor"));
    // Without a URL, %u vanishes from the command, which leaves one argument; with a URL it
    // becomes the first of two.
    EXPECT_EQ(probedArguments(probe), "1\n--new-window\n") << "no URL, no empty argument in its place";
    ASSERT_TRUE(workspace.openURL("rovoradovide://speed", "org.example.Monitor"));
    EXPECT_EQ(probedArguments(probe), "2\nrovoradovide://speed\n--new-window\n");

    EXPECT_FALSE(workspace.launch("org.example.Absent"));
}
