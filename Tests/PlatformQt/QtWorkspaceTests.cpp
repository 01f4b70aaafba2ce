#include <gtest/gtest.h>

#include <fstream>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Qt/QtWorkspace.h"

using namespace vexa;
using vexa::testing::TempDir;

namespace {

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
