// How the real program starts and ends: signals that end it save what the run
// changed, its command line changes nothing, and an installed copy keeps its
// settings out of its bin folder.
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The desktop's colour for picks, #123456, as the program stores it.
constexpr const char* kDesktop = "#123456";
constexpr TColor kPicked = 0x563412;
constexpr std::uint32_t kRed = 0xFFFF0000u;

// Where slot 1 alone shows, in root pixels: slot 2 starts red and is the
// only tall red area, 65 x 49 at (128, 16) of the client area with the graph
// shown, and slot 1 shows alone at (205, 48).
std::optional<std::pair<int, int>> SlotOne(VeltroProcess& veltro) {
    const std::optional<WindowGeometry> window = veltro.ClientGeometry();
    const Image shown = veltro.GrabWindow();
    if (!window)
        return std::nullopt;
    for (int y = 0; y + 8 <= shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) {
            bool tall = true;
            for (int dy = 0; dy < 8 && tall; ++dy)
                tall = shown.Pixel(x, y + dy) == kRed;
            if (tall)
                return std::make_pair(window->x + x - 128 + 205, window->y + y - 16 + 48);
        }
    return std::nullopt;
}

class ProcessLifeEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << server.Error();
        ASSERT_EQ(RunTool(server, {"xsetroot", "-solid", kDesktop}).status, 0);
    }

    // Starts the program on a file with these options and the default
    // colours, and finds slot 1.
    std::pair<int, int> Start(VeltroProcess& veltro, const std::string& options) {
        WriteFile(veltro.SettingsPath(), SettingsText(options, "10,10,16777215,65535,255"));
        EXPECT_TRUE(veltro.Start()) << veltro.Error();
        std::optional<std::pair<int, int>> slot;
        EXPECT_TRUE(WaitUntil([&] { return (slot = SlotOne(veltro)).has_value(); }))
            << "slot 2 never showed red";
        return slot.value_or(std::make_pair(0, 0));
    }

    // Presses on slot 1 and moves the pointer onto the desktop.
    static void PressAndMoveAway(VeltroProcess& veltro, std::pair<int, int> slot) {
        const ToolResult result = veltro.Run(
            {"xdotool", "mousemove", "--sync", std::to_string(slot.first),
             std::to_string(slot.second), "mousedown", "1", "mousemove", "--sync", "700", "500"});
        ASSERT_EQ(result.status, 0) << result.errors;
    }

    static bool SlotOneShows(VeltroProcess& veltro, std::pair<int, int> slot, TColor colour) {
        return WaitUntil([&] { return veltro.RootColour(slot.first, slot.second) == colour; });
    }

    // Picks the desktop's colour into slot 1.
    static void Pick(VeltroProcess& veltro, std::pair<int, int> slot) {
        PressAndMoveAway(veltro, slot);
        ASSERT_EQ(veltro.Run({"xdotool", "mouseup", "1"}).status, 0);
        ASSERT_TRUE(SlotOneShows(veltro, slot, kPicked)) << "the pick did not show";
    }

    XvfbServer server;
};

struct SignalCase {
    const char* name;
    int signal;
};

const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};

// Options with Confirm off and on.
const char* const kConfirmOff = "0,0,1,1,0,0,1,1,0";
const char* const kConfirmOn = "0,0,1,1,0,0,1,1,1";

TEST_F(ProcessLifeEndToEndTest, AnEndingSignalSavesThePickedColourAndAsksNothing) {
    for (const SignalCase& s : kSignals) {
        for (const char* options : {kConfirmOff, kConfirmOn}) {
            SCOPED_TRACE(testing::Message() << s.name << ", options " << options);
            VeltroProcess veltro(server);
            const auto slot = Start(veltro, options);
            Pick(veltro, slot);
            ASSERT_TRUE(veltro.Signal(s.signal));
            EXPECT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
            const std::string saved = ReadFile(veltro.SettingsPath());
            EXPECT_NE(saved.find("options=" + std::string(options) + "\r\n"), std::string::npos)
                << saved;
            EXPECT_NE(saved.find(",16777215," + std::to_string(kPicked) + ",255\r\n"),
                      std::string::npos)
                << saved;
        }
    }
}

// With Snap off the drag samples as the pointer moves; the signal cancels it.
TEST_F(ProcessLifeEndToEndTest, AnEndingSignalCancelsARunningDrag) {
    VeltroProcess veltro(server);
    const auto slot = Start(veltro, "0,0,0,1,0,0,1,1,0");
    PressAndMoveAway(veltro, slot);
    ASSERT_TRUE(SlotOneShows(veltro, slot, kPicked)) << "the drag took no sample";
    ASSERT_TRUE(veltro.Signal(SIGTERM));
    EXPECT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
    veltro.Run({"xdotool", "mouseup", "1"});
    EXPECT_NE(ReadFile(veltro.SettingsPath()).find(",16777215,65535,255\r\n"), std::string::npos)
        << ReadFile(veltro.SettingsPath());
}

// The close question's own event loop hears the signal too.
TEST_F(ProcessLifeEndToEndTest, AnEndingSignalEndsTheProgramWhileItsCloseQuestionIsOpen) {
    VeltroProcess veltro(server);
    const auto slot = Start(veltro, kConfirmOn);
    Pick(veltro, slot);
    ASSERT_TRUE(veltro.SendDeleteWindow());
    ASSERT_TRUE(WaitUntil([&] { return !veltro.OtherWindows().empty(); }))
        << "the close question did not open";
    ASSERT_TRUE(veltro.Signal(SIGTERM));
    EXPECT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
    EXPECT_NE(ReadFile(veltro.SettingsPath()).find(",16777215," + std::to_string(kPicked)),
              std::string::npos);
}

// Qt's own options would rename the window, place it and take it off the
// display; the program hands Qt none of them.
TEST_F(ProcessLifeEndToEndTest, CommandLineArgumentsChangeNothing) {
    std::optional<WindowGeometry> usual;
    {
        VeltroProcess veltro(server);
        ASSERT_TRUE(veltro.Start()) << veltro.Error();
        usual = veltro.ClientGeometry();
    }
    VeltroProcess veltro(server);
    ASSERT_TRUE(
        veltro.Start({}, {"-title", "Foo", "-geometry", "+400+300", "-platform", "offscreen"}))
        << "no window titled Veltro on the display: " << veltro.Error();
    const std::optional<WindowGeometry> window = veltro.ClientGeometry();
    ASSERT_TRUE(usual && window);
    EXPECT_EQ(window->x, usual->x);
    EXPECT_EQ(window->y, usual->y);
    EXPECT_EQ(window->width, usual->width);
    EXPECT_EQ(window->height, usual->height);
}

TEST_F(ProcessLifeEndToEndTest, AnInstalledProgramKeepsItsSettingsInTheConfigurationFolder) {
    VeltroProcess veltro(server, VeltroProcess::Layout::Installed);
    ASSERT_TRUE(veltro.Start()) << veltro.Error();
    ASSERT_TRUE(veltro.SendDeleteWindow());
    ASSERT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
    EXPECT_TRUE(fs::is_regular_file(veltro.SettingsPath())) << veltro.SettingsPath();
    EXPECT_EQ(veltro.BinaryFolderNames(), std::vector<std::string>{"veltro"});
}

} // namespace
