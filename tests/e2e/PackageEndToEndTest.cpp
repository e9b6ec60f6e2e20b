// The Debian package unpacked into a folder of its own: its program opens
// its window, finds its help page in the unpacked tree, matches the
// package's desktop entry and icon, and keeps its settings in the
// configuration folder, never in usr/bin.
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PackageEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start()) << server.Error(); }

    // A program named xdg-open, first on PATH, that writes what it is asked
    // to open into `opened` (Qt opens documents with xdg-open). Its PATH
    // entry.
    std::string FakeDocumentOpener() const {
        const std::string folder = veltro.Folder() + "/opener";
        fs::create_directories(folder);
        WriteFile(folder + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > " + opened +
                                            ".part && mv " + opened + ".part " + opened + "\n");
        fs::permissions(folder + "/xdg-open", fs::perms::owner_all);
        return "PATH=" + folder + ":" + std::getenv("PATH");
    }

    // A value of the desktop entry the package installs.
    std::string EntryValue(const std::string& key) const {
        std::istringstream entry(
            ReadFile(veltro.Folder() + "/usr/share/applications/" + VELTRO_APP_ID + ".desktop"));
        for (std::string line; std::getline(entry, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return {};
    }

    XvfbServer server;
    VeltroProcess veltro{server, VeltroProcess::Layout::Packaged};
    const std::string opened = veltro.Folder() + "/opened";
};

TEST_F(PackageEndToEndTest, HelpOpensThePageOfTheUnpackedTree) {
    ASSERT_TRUE(veltro.Start({FakeDocumentOpener()})) << veltro.Error();
    ASSERT_TRUE(veltro.Focus());
    ASSERT_EQ(
        veltro.Run({"xdotool", "key", "--window", std::to_string(veltro.Window()), "F1"}).status,
        0);
    std::vector<std::string> box;
    ASSERT_TRUE(WaitUntil([&] { return (box = veltro.OtherWindows()).size() == 1; }))
        << "the help question did not show";
    veltro.Run({"xdotool", "windowfocus", "--sync", box.front(), "key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(opened); })) << "nothing was opened";
    const std::string page = veltro.Folder() + "/usr/share/veltro/help/index.html";
    EXPECT_EQ(ReadFile(opened), "file://" + page + "\n");
    EXPECT_TRUE(fs::is_regular_file(page));
}

// Desktops match an X11 window to its entry by the window's class, and show
// the entry with the icon it names.
TEST_F(PackageEndToEndTest, TheWindowMatchesTheDesktopEntryOfTheUnpackedTree) {
    ASSERT_TRUE(veltro.Start()) << veltro.Error();
    const ToolResult shown =
        veltro.Run({"xprop", "-id", std::to_string(veltro.Window()), "WM_CLASS"});
    const std::string windowClass = EntryValue("StartupWMClass");
    ASSERT_FALSE(windowClass.empty());
    EXPECT_EQ(shown.output, "WM_CLASS(STRING) = \"veltro\", \"" + windowClass + "\"\n");
    const std::string icon =
        veltro.Folder() + "/usr/share/icons/hicolor/scalable/apps/" + EntryValue("Icon") + ".svg";
    EXPECT_TRUE(fs::is_regular_file(icon)) << icon;
    EXPECT_TRUE(veltro.Property32("_NET_WM_ICON").has_value()) << "the window shows no icon";
}

TEST_F(PackageEndToEndTest, SettingsGoToTheConfigurationFolderNotToUsrBin) {
    ASSERT_TRUE(veltro.Start()) << veltro.Error();
    ASSERT_TRUE(veltro.SendDeleteWindow());
    ASSERT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
    EXPECT_TRUE(fs::is_regular_file(veltro.SettingsPath())) << veltro.SettingsPath();
    EXPECT_EQ(veltro.BinaryFolderNames(), std::vector<std::string>{"veltro"});
}

} // namespace
