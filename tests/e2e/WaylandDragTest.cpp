// The sampling drag of the real program on a headless sway: a pick from
// slot 1 onto each output, a zoom drag over a known pattern, exact pixels on
// the output at scale 1.5, Escape, and the program on Xwayland. The pointer
// and keys come from a virtual pointer and keyboard (wl-drive); the screen
// is read back with grim.
#include "tests/e2e/WaylandDragFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using WaylandDragTest = WaylandDragFixture;

TEST_F(WaylandDragTest, APickFromSlotOneTakesEachOutputsColourWithSnapOn) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"});
    const auto before = Slots();
    struct Case {
        double x, y;
        std::uint32_t want;
    };
    for (const Case& c : {Case{400, 400, SwaySession::kLeftBackground},
                          Case{1200, 350, SwaySession::kRightBackground},
                          Case{300.5, 500.25, SwaySession::kLeftBackground}}) {
        ASSERT_TRUE(PressOn(kSlot1));
        ASSERT_TRUE(driver.Move(600, 300));
        ASSERT_TRUE(RestAt(c.x, c.y));
        ASSERT_TRUE(driver.Send("release"));
        EXPECT_TRUE(WaitUntil([&] { return ShownAt(kSlot1) == c.want; }))
            << c.x << "," << c.y << ": slot 1 shows " << std::hex << ShownAt(kSlot1);
    }
    const auto after = Slots();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
}

TEST_F(WaylandDragTest, APickFromSlotOneTakesEachOutputsColourWithSnapOff) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    struct Case {
        double x, y;
        std::uint32_t want;
    };
    ASSERT_TRUE(PressOn(kSlot1));
    for (const Case& c : {Case{1200, 350, SwaySession::kRightBackground},
                          Case{400, 400, SwaySession::kLeftBackground},
                          Case{1300.75, 20.5, SwaySession::kRightBackground}}) {
        EXPECT_TRUE(HoverUntil(c.x, c.y, [&] { return ShownAt(kSlot1) == c.want; }))
            << c.x << "," << c.y << ": slot 1 shows " << std::hex << ShownAt(kSlot1);
    }
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_EQ(ShownAt(kSlot1), SwaySession::kRightBackground);
}

// The pattern's buffer lies one pixel on one physical pixel, so the pixel
// under the pointer is the pattern's. grim's read-back agrees but for its
// own filtering when it scales an output's image, which may change the last
// bits of a pixel.
TEST_F(WaylandDragTest, OnTheScaledOutputAPickAtOddPixelsIsThePixelUnderThePointer) {
    ShowPattern(kRightPattern);
    StartVeltro({"QT_QPA_PLATFORM=wayland"});
    struct Case {
        double x, y;
        int pixelX, pixelY;
    };
    // Physical pixel = (logical - output corner) x 1.5, floored.
    const Case cases[] = {
        {1000.75, 160.75, 301, 241},
        {1013, 171.5, 319, 257},
        {1050.25, 190.25, 375, 285},
        {967.5, 120.5, 251, 180},
    };
    const Image readBack = sway.Grab("HEADLESS-2");
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 8)
                return false;
        return true;
    };
    for (const Case& c : cases) {
        const std::uint32_t want = PatternPixel(c.pixelX - 150, c.pixelY - 150);
        ASSERT_TRUE(near(readBack.Pixel(c.pixelX, c.pixelY), want))
            << std::hex << readBack.Pixel(c.pixelX, c.pixelY) << " is not near " << want;
        ASSERT_TRUE(PressOn(kSlot1));
        ASSERT_TRUE(RestAt(c.x, c.y));
        ASSERT_TRUE(driver.Send("release"));
        EXPECT_TRUE(WaitUntil([&] { return ShownAt(kSlot1) == want; }))
            << c.x << "," << c.y << ": slot 1 shows " << std::hex << ShownAt(kSlot1)
            << ", the pixel is " << want;
    }
}

TEST_F(WaylandDragTest, AZoomDragShowsThePatternEnlargedFourTimesMarkedUntilTheRelease) {
    ShowPattern(kLeftPattern);
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    const double zoom[] = {kZoomLeft + 52, kZoomTop + 36};
    ASSERT_TRUE(PressOn(zoom));
    constexpr int kAtX = 401;
    constexpr int kAtY = 377;
    EXPECT_TRUE(HoverUntil(kAtX, kAtY, [&] { return ZoomShows(kAtX, kAtY, true); }))
        << "the zoom viewer does not show the pattern around the pointer with its mark";
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_TRUE(WaitUntil([&] { return ZoomShows(kAtX, kAtY, false); }))
        << "the mark stayed after the release";
}

TEST_F(WaylandDragTest, EscapeDuringALiveDragRestoresTheColours) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    const auto before = Slots();
    ASSERT_TRUE(PressOn(kSlot1));
    ASSERT_TRUE(HoverUntil(1200, 350, [&] { return ShownAt(kSlot1) == SwaySession::kRightBackground; }));
    ASSERT_TRUE(driver.Key(kEscape));
    EXPECT_TRUE(WaitUntil([&] { return Slots() == before; }))
        << "slot 1 shows " << std::hex << ShownAt(kSlot1) << " instead of " << before[1];
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_EQ(Slots(), before);
}

// A Wayland window is never told where it is: a run there keeps the
// position stored for the sessions that can restore it, and saves its pick.
TEST_F(WaylandDragTest, ARunOnWaylandKeepsTheStoredWindowPosition) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"},
                "[settings]\r\noptions=0,0,1,1,0,0,1,1,0\r\nothers=111,222,16777215,65535,255\r\n");
    ASSERT_TRUE(PressOn(kSlot1));
    ASSERT_TRUE(RestAt(1200, 350));
    ASSERT_TRUE(driver.Send("release"));
    ASSERT_TRUE(WaitUntil([&] { return ShownAt(kSlot1) == SwaySession::kRightBackground; }));
    ASSERT_EQ(kill(veltro, SIGTERM), 0);
    int status = -1;
    ASSERT_EQ(waitpid(veltro, &status, 0), veltro);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream file(sway.Folder() + "/veltro/settings.ini", std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(file), {});
    EXPECT_NE(saved.find("others=111,222,16777215,12607520,255\r\n"), std::string::npos) << saved;
}

TEST_F(WaylandDragTest, OnXwaylandThePickIsTheColourThatTheUserSees) {
    const auto display = sway.SessionVariable("DISPLAY");
    ASSERT_TRUE(display && !display->empty()) << "sway started no Xwayland";
    StartVeltro({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + *display});
    for (const auto& [x, y, want] : {std::tuple{1200.0, 350.0, SwaySession::kRightBackground},
                                     std::tuple{400.0, 450.0, SwaySession::kLeftBackground}}) {
        ASSERT_TRUE(PressOn(kSlot1));
        ASSERT_TRUE(RestAt(x, y));
        ASSERT_TRUE(driver.Send("release"));
        EXPECT_TRUE(WaitUntil([&] { return ShownAt(kSlot1) == want; }))
            << "slot 1 shows " << std::hex << ShownAt(kSlot1);
    }
}

// Desktops match a Wayland window to its desktop entry by the app id.
TEST_F(WaylandDragTest, TheWindowsAppIdNamesTheDesktopEntry) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"});
    const auto windows = sway.WindowsOf(veltro);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].appId, VELTRO_APP_ID);
}

TEST_F(WaylandDragTest, OnXwaylandWithoutWaylandTheFirstDragSaysSoOnceAndChangesNothing) {
    const auto display = sway.SessionVariable("DISPLAY");
    ASSERT_TRUE(display && !display->empty()) << "sway started no Xwayland";
    const std::string elsewhere = sway.Folder() + "/no-wayland";
    fs::create_directory(elsewhere);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(elsewhere.c_str(), 65534, 65534), 0);
    }
    StartVeltro({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + *display, "WAYLAND_DISPLAY=",
                 "SWAYSOCK=", "XDG_RUNTIME_DIR=" + elsewhere});
    const auto before = Slots();
    const auto windows = [&] { return sway.WindowsOf(veltro).size(); };
    ASSERT_EQ(windows(), 1u);

    ASSERT_TRUE(PressOn(kSlot1));
    ASSERT_TRUE(WaitUntil([&] { return windows() == 2; })) << "no message box";
    ASSERT_TRUE(driver.Move(1200, 350));
    ASSERT_TRUE(driver.Send("release"));
    ASSERT_TRUE(driver.Key(kEnter));
    ASSERT_TRUE(WaitUntil([&] { return windows() == 1; })) << "the message box stayed";
    EXPECT_EQ(Slots(), before);

    // The second drag shows nothing: it makes slot 1, yellow, active, which
    // fills the graph's green bar, and the press on slot 2 after it makes
    // red active, which empties it.
    EXPECT_TRUE(DragFromSlot1Below(1200, 350)) << Log("veltro.log");
    ASSERT_TRUE(PressOn(kSlot2));
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_TRUE(WaitUntil([&] { return ShownAt(kGreenBar) != kFullGreenBar; }));
    EXPECT_EQ(windows(), 1u);
    EXPECT_EQ(Slots(), before);
}

// weston offers no screen copy to programs. Nested in sway as one window,
// it shows the program (its kiosk shell centres it) and passes the driven
// pointer and keys on, and grim reads its window back from sway's output.
// The message box covers slot 2's area while it is open.
TEST_F(WaylandDragTest, OnACompositorWithoutScreenCopyTheFirstDragSaysSoOnceAndChangesNothing) {
    sway.Spawn({"weston", "--backend=wayland-backend.so", "--use-pixman", "--width=500",
                "--height=400", "--socket=weston-veltro", "--shell=kiosk-shell.so"},
               {}, sway.Folder() + "/weston.log");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(sway.RuntimeFolder() + "/weston-veltro"); }))
        << "weston did not start:\n" << Log("weston.log");
    StartVeltro({"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=weston-veltro"});
    const auto before = Slots();
    const auto boxShown = [&] { return !WindowMap::Find(sway.Grab("HEADLESS-1")); };

    ASSERT_TRUE(PressOn(kSlot1));
    ASSERT_TRUE(WaitUntil(boxShown)) << "no message box";
    ASSERT_TRUE(driver.Move(700, 500));
    ASSERT_TRUE(driver.Send("release"));
    ASSERT_TRUE(driver.Key(kEnter));
    ASSERT_TRUE(WaitUntil([&] { return !boxShown(); })) << "the message box stayed";
    EXPECT_EQ(Slots(), before);

    // The second drag shows nothing: it makes slot 1, yellow, active, which
    // fills the graph's green bar, and the press on slot 2 after it makes
    // red active, which empties it.
    EXPECT_TRUE(DragFromSlot1Below(700, 500)) << Log("veltro.log");
    ASSERT_TRUE(PressOn(kSlot2));
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_TRUE(WaitUntil([&] { return ShownAt(kGreenBar) != kFullGreenBar; }));
    EXPECT_FALSE(boxShown());
    EXPECT_EQ(Slots(), before);
}

} // namespace
