// The sampling drag of the real program on a headless sway: a pick from
// slot 1 onto each output, a zoom drag over a known pattern, exact pixels on
// the output at scale 1.5, Escape, the program on Xwayland, and picks where
// the compositor paints the pointer into the screen. The pointer and keys
// come from a virtual pointer and keyboard (wl-drive); the screen is read
// back with grim.
#include "tests/e2e/WaylandDragFixture.h"

#include "model/Colour.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using WaylandDragTest = WaylandDragFixture;

// The backgrounds as the desktop shows them, read back before the drags:
// the scaled output's may not be one plain colour.
TEST_F(WaylandDragTest, APickFromSlotOneTakesEachOutputsColourWithSnapOn) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"});
    const auto before = Slots();
    for (const auto& [x, y] :
         {std::pair{400.0, 400.0}, std::pair{1200.0, 350.0}, std::pair{300.5, 500.25}}) {
        const std::optional<std::uint32_t> want = sway.PixelUnder(x, y);
        ASSERT_TRUE(want) << "grim read nothing at " << x << "," << y;
        ASSERT_TRUE(PressOn(kSlot1));
        ASSERT_TRUE(driver.Move(600, 300));
        ASSERT_TRUE(RestAt(x, y));
        ASSERT_TRUE(driver.Send("release"));
        EXPECT_TRUE(WaitUntil([&] { return ShownAt(kSlot1) == *want; }))
            << x << "," << y << ": slot 1 shows " << std::hex << ShownAt(kSlot1) << ", the screen "
            << *want;
    }
    const auto after = Slots();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
}

TEST_F(WaylandDragTest, APickFromSlotOneTakesEachOutputsColourWithSnapOff) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    struct Case {
        double x, y;
        std::optional<std::uint32_t> want = std::nullopt;
    };
    std::vector<Case> cases = {{1200, 350}, {400, 400}, {1300.75, 20.5}};
    for (Case& c : cases) {
        c.want = sway.PixelUnder(c.x, c.y);
        ASSERT_TRUE(c.want) << "grim read nothing at " << c.x << "," << c.y;
    }
    ASSERT_TRUE(PressOn(kSlot1));
    for (const Case& c : cases) {
        EXPECT_TRUE(HoverUntil(c.x, c.y, [&] { return ShownAt(kSlot1) == *c.want; }))
            << c.x << "," << c.y << ": slot 1 shows " << std::hex << ShownAt(kSlot1)
            << ", the screen " << *c.want;
    }
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_EQ(ShownAt(kSlot1), *cases.back().want);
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
        EXPECT_TRUE(PicksAt(c.x, c.y, want)) << c.x << "," << c.y << ": slot 1 shows " << std::hex
                                             << ShownAt(kSlot1) << ", the pixel is " << want;
    }
}

TEST_F(WaylandDragTest, AZoomDragShowsThePatternEnlargedFourTimesMarkedUntilTheRelease) {
    ASSERT_NO_FATAL_FAILURE(PressOnTheZoomViewerOverThePattern());
    EXPECT_TRUE(HoverUntil(kAtX, kAtY, [&] { return ZoomShows(kAtX, kAtY, true); }))
        << "the zoom viewer does not show the pattern around the pointer with its mark";
    // The drag's cross, which the program draws itself, shows in captures;
    // after the release the zoom viewer keeps the screen as it was with it.
    const Image during = sway.Grab("HEADLESS-1");
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_TRUE(WaitUntil([&] { return ZoomShows(kAtX, kAtY, false, &during); }))
        << "the mark stayed after the release";
}

TEST_F(WaylandDragTest, EscapeDuringALiveDragRestoresTheColours) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    const auto before = Slots();
    const std::optional<std::uint32_t> there = sway.PixelUnder(1200, 350);
    ASSERT_TRUE(there);
    ASSERT_TRUE(PressOn(kSlot1));
    ASSERT_TRUE(HoverUntil(1200, 350, [&] { return ShownAt(kSlot1) == *there; }));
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
    const std::optional<std::uint32_t> there = sway.PixelUnder(1200, 350);
    ASSERT_TRUE(there);
    ASSERT_TRUE(PressOn(kSlot1));
    ASSERT_TRUE(RestAt(1200, 350));
    ASSERT_TRUE(driver.Send("release"));
    ASSERT_TRUE(WaitUntil([&] { return ShownAt(kSlot1) == *there; }));
    ASSERT_EQ(kill(veltro, SIGTERM), 0);
    int status = -1;
    ASSERT_EQ(waitpid(veltro, &status, 0), veltro);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream file(sway.Folder() + "/veltro/settings.ini", std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(file), {});
    const std::string others =
        "others=111,222,16777215," + std::to_string(ColourFromPixel(*there)) + ",255\r\n";
    EXPECT_NE(saved.find(others), std::string::npos) << saved;
}

// An X program's pointer reaches the compositor through Xwayland, which
// passes a new one on only once the compositor has shown the one before:
// the drag's cross, set at a press that comes just after the pointer got the
// window's arrow, shows a frame late, and sway 1.10 paints the pointer into
// the captures. The hand rests on the slot for a frame after the press, as
// hands do, so that the cross shows before it moves on; a frame of the spot
// taken with the arrow over it holds the arrow's colour.
TEST_F(WaylandDragTest, OnXwaylandThePickIsTheColourThatTheUserSees) {
    const auto display = sway.SessionVariable("DISPLAY");
    ASSERT_TRUE(display && !display->empty()) << "sway started no Xwayland";
    StartVeltro({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + *display});
    for (const auto& [x, y] : {std::pair{1200.0, 350.0}, std::pair{400.0, 450.0}}) {
        const std::optional<std::uint32_t> want = sway.PixelUnder(x, y);
        ASSERT_TRUE(want) << "grim read nothing at " << x << "," << y;
        ASSERT_TRUE(PressOn(kSlot1));
        ASSERT_TRUE(RestAt(map.X(kSlot1[0]), map.Y(kSlot1[1])));
        ASSERT_TRUE(RestAt(x, y));
        ASSERT_TRUE(driver.Send("release"));
        EXPECT_TRUE(WaitUntil([&] { return ShownAt(kSlot1) == *want; }))
            << x << "," << y << ": slot 1 shows " << std::hex << ShownAt(kSlot1) << ", the screen "
            << *want;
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
    StartVeltro({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + *display,
                 "WAYLAND_DISPLAY=", "SWAYSOCK=", "XDG_RUNTIME_DIR=" + elsewhere});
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
    // Off the window: sway 1.10 paints the X program's arrow into captures.
    ASSERT_TRUE(driver.Move(1200, 350));
    EXPECT_EQ(Slots(), before);
}

// The windows of process `pid` in the weston nested in `sway`, as its scene
// graph lists them.
std::size_t WestonWindowsOf(SwaySession& sway, pid_t pid) {
    const std::string graph =
        sway.Run({"weston-debug", "scene-graph"}, {"WAYLAND_DISPLAY=weston-veltro"}).output;
    const std::string view = "role xdg_toplevel, PID " + std::to_string(pid) + ",";
    std::size_t count = 0;
    for (std::size_t at = graph.find(view); at != std::string::npos; at = graph.find(view, at + 1))
        ++count;
    return count;
}

// weston offers no screen copy to programs. Nested in sway as one window,
// it shows the program (its kiosk shell centres it or fills its output with
// it) and passes the driven pointer and keys on, and grim reads its window
// back from sway's output. Where the message box shows differs between
// weston's versions; weston's scene graph tells whether it is open.
TEST_F(WaylandDragTest, OnACompositorWithoutScreenCopyTheFirstDragSaysSoOnceAndChangesNothing) {
    const pid_t weston =
        sway.Spawn({"weston", "--backend=wayland-backend.so", "--use-pixman", "--width=500",
                    "--height=400", "--socket=weston-veltro", "--shell=kiosk-shell.so", "--debug"},
                   {}, sway.Folder() + "/weston.log");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(sway.RuntimeFolder() + "/weston-veltro"); }))
        << "weston did not start:\n"
        << Log("weston.log");
    // sway opens a window on the focused output, which sway 1.10 starts on
    // the last one; on the left output, at scale 1, weston's pixels are the
    // program's own.
    ASSERT_TRUE(WaitUntil([&] { return sway.WindowsOf(weston).size() == 1; }))
        << "weston shows no window";
    const std::string westonCriteria = "[pid=" + std::to_string(weston) + "]";
    ASSERT_EQ(sway.Run({"swaymsg", westonCriteria + " move container to output HEADLESS-1"}).status,
              0);
    ASSERT_TRUE(WaitUntil([&] {
        const auto placed = sway.WindowsOf(weston);
        return placed.size() == 1 && placed[0].x == 0 && placed[0].y == 0;
    })) << "weston's window is not on the left output";
    StartVeltro({"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=weston-veltro"});
    const auto before = Slots();
    const auto windows = [&] { return WestonWindowsOf(sway, veltro); };
    ASSERT_EQ(windows(), 1u);

    ASSERT_TRUE(PressOn(kSlot1));
    ASSERT_TRUE(WaitUntil([&] { return windows() == 2; })) << "no message box";
    ASSERT_TRUE(driver.Move(700, 500));
    ASSERT_TRUE(driver.Send("release"));
    ASSERT_TRUE(driver.Key(kEnter));
    ASSERT_TRUE(WaitUntil([&] { return windows() == 1; })) << "the message box stayed";
    EXPECT_EQ(Slots(), before);

    // The second drag shows nothing: it makes slot 1, yellow, active, which
    // fills the graph's green bar, and the press on slot 2 after it makes
    // red active, which empties it.
    EXPECT_TRUE(DragFromSlot1Below(700, 500)) << Log("veltro.log");
    ASSERT_TRUE(PressOn(kSlot2));
    ASSERT_TRUE(driver.Send("release"));
    EXPECT_TRUE(WaitUntil([&] { return ShownAt(kGreenBar) != kFullGreenBar; }));
    EXPECT_EQ(windows(), 1u);
    EXPECT_EQ(Slots(), before);
}

// A compositor that paints the pointer into the screen, a software cursor:
// screen copy returns the pointer with the desktop. During a drag the pointer
// is the program's cross; once the button is up the compositor shows the
// theme's arrow over the desktop, on the very pixel that was picked.
class WaylandPaintedPointerTest : public WaylandDragTest {
  protected:
    // A spot of the left output's plain background, far from the window, the
    // pattern and the targets.
    static constexpr double kAway[] = {760, 570};

    WaylandPaintedPointerTest() { pointer = SwaySession::Pointer::Painted; }

    void SetUp() override {
        WaylandDragTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(driver.Move(600, 100));
        ASSERT_TRUE(WaitUntil([&] { return PointerShowsAround(600, 100); }))
            << "the pointer shows in no capture";
    }

    // Whether a capture holds something other than the background within
    // the 24 x 24 pixels around (x, y) of the left output.
    bool PointerShowsAround(int x, int y) {
        const Image left = sway.Grab("HEADLESS-1");
        for (int row = y - 12; row < y + 12 && !left.Empty(); ++row)
            for (int column = x - 12; column < x + 12; ++column)
                if (left.Pixel(column, row) != SwaySession::kLeftBackground)
                    return true;
        return false;
    }

    // How fast the hand moves: its moves come faster than the compositor's
    // frames, as a mouse's do, or a frame apart.
    enum class Hand { Quick, Slow };

    // A drag from slot 1 to (x, y) as a hand makes it: out in a few steps,
    // a rest at the spot for two of the compositor's frames and, bounded,
    // until slot 1 shows `want` (on a loaded machine the program may take
    // up its frame of the spot only after the compositor's next ones; with
    // Snap off the release keeps what the slot showed), the release, and a
    // rest after it until slot 1 shows another colour than `before`
    // (bounded: a pick may well repeat the last one).
    bool PickFromSlot1(double x, double y, Hand hand, std::uint32_t before, std::uint32_t want) {
        if (!PressOn(kSlot1))
            return false;
        const double fromX = map.X(kSlot1[0]);
        const double fromY = map.Y(kSlot1[1]);
        constexpr int kSteps = 4;
        for (int step = 1; step < kSteps; ++step) {
            if (!driver.Move(fromX + (x - fromX) * step / kSteps,
                             fromY + (y - fromY) * step / kSteps) ||
                (hand == Hand::Slow && !sway.PixelAt(0, 0)))
                return false;
        }
        if (!RestAt(x, y) || !sway.PixelAt(0, 0))
            return false;
        WaitUntil([&] { return ShownAt(kSlot1) == want; }, 5000);
        if (!driver.Send("release"))
            return false;
        WaitUntil([&] { return ShownAt(kSlot1) != before; }, 5000);
        return true;
    }

    // Picks at each spot, then checks that slot 1 shows the screen's pixel
    // there as grim reads it with the pointer moved away, not the pointer's.
    // Each spot's colour differs from the one before it.
    struct Spot {
        const char* what;
        int x, y;
        std::uint32_t screen;
        Hand hand;
    };
    void ExpectPicksOfTheScreen(const std::vector<Spot>& spots) {
        for (const Spot& spot : spots) {
            SCOPED_TRACE(spot.what);
            const std::uint32_t before = ShownAt(kSlot1);
            ASSERT_TRUE(PickFromSlot1(spot.x, spot.y, spot.hand, before, spot.screen));
            const std::uint32_t picked = ShownAt(kSlot1);
            ASSERT_TRUE(driver.Move(kAway[0], kAway[1]));
            const std::optional<std::uint32_t> screen = sway.PixelAt(spot.x, spot.y);
            ASSERT_EQ(screen, spot.screen) << "grim reads another pixel there";
            EXPECT_EQ(picked, *screen) << "slot 1 picked " << std::hex << picked
                                       << " (before the drag " << before << "), the screen shows "
                                       << *screen << " at " << std::dec << spot.x << "," << spot.y;
        }
    }

    // A plain background and the pattern by turns, each reached quickly
    // and slowly.
    static std::vector<Spot> Spots() {
        return {
            {"the plain background, quickly", 600, 150, SwaySession::kLeftBackground, Hand::Quick},
            {"the pattern, slowly", 401, 377, PatternPixel(101, 77), Hand::Slow},
            {"the plain background, slowly", 700, 450, SwaySession::kLeftBackground, Hand::Slow},
            {"the pattern, quickly", 520, 430, PatternPixel(220, 130), Hand::Quick}};
    }

    // The zoom viewer's image pixel (52 + dx, 36 + dy), read back at a point
    // that only it covers.
    std::uint32_t ZoomPixel(const Image& left, int dx, int dy) {
        return left.Pixel(int(map.X(kZoomLeft)) + 4 * (52 + dx) - 156,
                          int(map.Y(kZoomTop)) + 4 * (36 + dy) - 108);
    }
};

TEST_F(WaylandPaintedPointerTest, APickWithSnapOnTakesTheScreensColourNotThePointers) {
    ShowPattern(kLeftPattern, PatternPointer::Arrow);
    StartVeltro({"QT_QPA_PLATFORM=wayland"});
    ExpectPicksOfTheScreen(Spots());
}

TEST_F(WaylandPaintedPointerTest, APickWithSnapOffTakesTheScreensColourNotThePointers) {
    ShowPattern(kLeftPattern, PatternPointer::Arrow);
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    ExpectPicksOfTheScreen(Spots());
}

// The capture holds the cross: in the zoom viewer its arms show outside the
// clear square, the rim four pixels from the centre, the dark arm from five
// to ten and the rim at eleven, as far as the viewer shows (nine pixels
// above and below the centre), while the square shows the pattern, the
// centre marked.
TEST_F(WaylandPaintedPointerTest, AZoomDragShowsThePatternInTheCrossesClearMiddle) {
    ASSERT_NO_FATAL_FAILURE(PressOnTheZoomViewerOverThePattern());
    const auto arm = [](int distance) {
        return distance == 4 || distance == 11 ? 0xFFFFFFFFu : 0xFF000000u;
    };
    const auto shows = [&] {
        const Image left = sway.Grab("HEADLESS-1");
        if (left.Empty())
            return false;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const std::uint32_t mark = dx == 0 && dy == 0 ? 0x00FFFFFFu : 0;
                const std::uint32_t pattern =
                    PatternPixel(kAtX - kLeftPattern.left + dx, kAtY - kLeftPattern.top + dy);
                if (ZoomPixel(left, dx, dy) != (pattern ^ mark))
                    return false;
            }
        }
        for (int d = 4; d <= 11; ++d) {
            if (ZoomPixel(left, d, 0) != arm(d) || ZoomPixel(left, -d, 0) != arm(d))
                return false;
        }
        for (int d = 4; d <= 9; ++d) {
            if (ZoomPixel(left, 0, d) != arm(d) || ZoomPixel(left, 0, -d) != arm(d))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(HoverUntil(kAtX, kAtY, shows))
        << "the zoom viewer does not show the pattern in the cross's clear middle";
    ASSERT_TRUE(driver.Send("release"));
}

} // namespace
