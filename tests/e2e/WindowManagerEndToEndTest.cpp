// The window's position under real window managers of Debian: what is saved
// at exit is where the frame was, and what is restored puts the frame back
// there, after any number of restarts.
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/WindowManager.h"
#include "tests/e2e/XvfbServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRestarts = 3;
constexpr int kDragSteps = 8;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

std::ostream& operator<<(std::ostream& out, const Point& point) {
    return out << '(' << point.x << ", " << point.y << ')';
}

std::string SettingsWith(const std::string& others) {
    return "[settings]\r\noptions=0,0,1,1,0,0,1,1,0\r\nothers=" + others + "\r\n";
}

// Left and Top as the file stores them.
std::optional<Point> StoredPosition(const std::string& settings) {
    const std::size_t start = settings.find("others=");
    if (start == std::string::npos)
        return std::nullopt;
    std::istringstream items(settings.substr(start + 7));
    Point point;
    char comma = 0;
    if (!(items >> point.x >> comma >> point.y) || comma != ',')
        return std::nullopt;
    return point;
}

struct WindowManagerCase {
    const char* name;
    // Whether it pulls a window that would begin left of the screen fully
    // onto it when the window first shows.
    bool keepsNewWindowsOnScreen;
};

std::ostream& operator<<(std::ostream& out, const WindowManagerCase& wm) {
    return out << wm.name;
}

class WindowManagerEndToEndTest : public ::testing::TestWithParam<WindowManagerCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << server.Error();
        ASSERT_TRUE(wm.Start(GetParam().name)) << wm.Error();
    }

    // Starts the program on `settings` (none when empty) and returns where
    // the window manager put its frame.
    Point Start(VeltroProcess& veltro, const std::string& settings) {
        if (!settings.empty())
            WriteFile(veltro.SettingsPath(), settings);
        EXPECT_TRUE(veltro.Start()) << veltro.Error() << "\nThe window manager wrote:\n"
                                    << wm.Log() << "\nThe windows on the display:\n"
                                    << RunTool(server, {"xwininfo", "-root", "-tree"}).output;
        const std::optional<WindowGeometry> frame = veltro.FrameGeometry();
        EXPECT_TRUE(frame);
        return frame ? Point{frame->x, frame->y} : Point{};
    }

    // Closes the window through the window manager, as its close button
    // does, and returns the settings file then written.
    static std::string Close(VeltroProcess& veltro) {
        EXPECT_TRUE(veltro.AskWindowManagerToClose());
        EXPECT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
        return ReadFile(veltro.SettingsPath());
    }

    // Moves the window by dragging its title bar, as the user does: press,
    // then the pointer in steps, each its own request, so that the window
    // manager sees the drag begin on the way; the release comes once the
    // frame has followed the pointer to its end.
    Point MoveByTitleBar(VeltroProcess& veltro, int dx, int dy) {
        const std::optional<WindowGeometry> frame = veltro.FrameGeometry();
        const std::optional<WindowGeometry> client = veltro.ClientGeometry();
        if (!frame || !client || client->y <= frame->y) {
            ADD_FAILURE() << "the window has no title bar";
            return {};
        }
        const int x = frame->x + frame->width / 2;
        const int y = frame->y + (client->y - frame->y) / 2;
        const auto pointer = [&](const std::vector<std::string>& actions) {
            std::vector<std::string> command{"xdotool"};
            command.insert(command.end(), actions.begin(), actions.end());
            const ToolResult result = veltro.Run(command);
            EXPECT_EQ(result.status, 0) << result.errors;
        };
        const auto moveTo = [&](int toX, int toY) {
            pointer({"mousemove", "--sync", std::to_string(toX), std::to_string(toY)});
        };
        moveTo(x, y);
        pointer({"mousedown", "1"});
        for (int step = 1; step <= kDragSteps; ++step)
            moveTo(x + dx * step / kDragSteps, y + dy * step / kDragSteps);
        const Point moved{frame->x + dx, frame->y + dy};
        Point now;
        // A window manager that missed the last step sees the pointer move
        // off by a pixel and back.
        const bool followed = WaitUntil([&] {
            const std::optional<WindowGeometry> shown = veltro.FrameGeometry();
            if (shown && (now = Point{shown->x, shown->y}) == moved)
                return true;
            moveTo(x + dx, y + dy + 1);
            moveTo(x + dx, y + dy);
            return false;
        });
        pointer({"mouseup", "1"});
        EXPECT_TRUE(followed) << "the frame is at " << now << ", not " << moved;
        EXPECT_TRUE(wm.WaitUntilPointerIsFree());
        const std::optional<WindowGeometry> released = veltro.FrameGeometry();
        EXPECT_TRUE(released && (Point{released->x, released->y} == moved));
        return moved;
    }

    // Restarts the program on `settings` again and again: each time the
    // frame shows where the file says, and the file then written says the
    // same.
    void ExpectStableOverRestarts(std::string settings) {
        for (int run = 1; run <= kRestarts; ++run) {
            SCOPED_TRACE(testing::Message() << "restart " << run);
            const std::optional<Point> stored = StoredPosition(settings);
            ASSERT_TRUE(stored) << settings;
            VeltroProcess veltro(server);
            EXPECT_EQ(Start(veltro, settings), *stored);
            settings = Close(veltro);
            EXPECT_EQ(StoredPosition(settings), stored);
        }
    }

    // Where the window manager puts the window when the file gives no place.
    Point DefaultPlace() {
        VeltroProcess veltro(server);
        const Point place = Start(veltro, "");
        Close(veltro);
        return place;
    }

    XvfbServer server;
    WindowManager wm{server};
};

TEST_P(WindowManagerEndToEndTest, AMovedWindowOpensWhereItWasAfterEveryRestart) {
    std::string settings;
    {
        VeltroProcess veltro(server);
        Start(veltro, "");
        const Point moved = MoveByTitleBar(veltro, 123, 77);
        settings = Close(veltro);
        EXPECT_EQ(StoredPosition(settings), moved);
    }
    ExpectStableOverRestarts(settings);
}

// The window manager reparents the window into its frame; a drag's moves
// still reach the program from the X server and pick the desktop's colour.
TEST_P(WindowManagerEndToEndTest, AColourDragPicksTheDesktopFromTheFramedWindow) {
    constexpr TColor kDesktop = 0x563412; // #123456
    VeltroProcess veltro(server);
    // Snap off, so that the moves pick.
    Start(veltro, "[settings]\r\noptions=0,0,0,1,0,0,1,1,0\r\n");
    ASSERT_EQ(RunTool(server, {"xsetroot", "-solid", "#123456"}).status, 0);
    const std::optional<WindowGeometry> client = veltro.ClientGeometry();
    ASSERT_TRUE(client);
    const int slotX = client->x + 205;
    const int slotY = client->y + 48;
    std::vector<std::string> drag{"xdotool", "mousemove", "--sync", std::to_string(slotX),
                                  std::to_string(slotY), "mousedown", "1"};
    for (int step = 1; step <= kDragSteps; ++step) {
        for (const std::string& part :
             {std::string("mousemove"), std::string("--sync"), std::to_string(600 + 10 * step),
              std::string("500")})
            drag.push_back(part);
    }
    drag.insert(drag.end(), {"mouseup", "1"});
    const ToolResult dragged = veltro.Run(drag);
    ASSERT_EQ(dragged.status, 0) << dragged.errors;
    std::optional<TColor> slot;
    EXPECT_TRUE(WaitUntil([&] { return (slot = veltro.RootColour(slotX, slotY)) == kDesktop; }))
        << "slot 1 shows " << std::hex << slot.value_or(0);
}

TEST_P(WindowManagerEndToEndTest, AStoredPositionStandsAndEachInvalidCoordinateFallsBackAlone) {
    const Point usual = DefaultPlace();
    struct Case {
        const char* others;
        Point first; // where the frame shows on the first start
    } const cases[] = {
        {"-100,50,1,2,3", {GetParam().keepsNewWindowsOnScreen ? 0 : -100, 50}},
        {"100,x,1,2,3", {100, usual.y}},
        {"x,50,1,2,3", {usual.x, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.others);
        std::string settings;
        {
            VeltroProcess veltro(server);
            Start(veltro, SettingsWith(c.others));
            // With one coordinate given, the window moves along it once the
            // window manager has placed it.
            Point shown;
            EXPECT_TRUE(WaitUntil([&] {
                const std::optional<WindowGeometry> frame = veltro.FrameGeometry();
                return frame && (shown = Point{frame->x, frame->y}) == c.first;
            })) << "the frame is at "
                << shown;
            settings = Close(veltro);
            EXPECT_EQ(StoredPosition(settings), c.first);
        }
        ExpectStableOverRestarts(settings);
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, WindowManagerEndToEndTest,
                         ::testing::Values(WindowManagerCase{"openbox", false},
                                           WindowManagerCase{"xfwm4", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
