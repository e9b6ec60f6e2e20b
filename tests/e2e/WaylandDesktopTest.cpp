// The drag on a desktop as users have it: quick moves that outrun the
// frames around the pointer, a zoom across the edge between outputs of
// different scales, outputs turned and mirrored, and an output that comes
// during a drag.
#include "tests/e2e/WaylandDragFixture.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <utility>

namespace {

class WaylandDesktopTest : public WaylandDragFixture {};

class TurnedOutputTest : public WaylandDragFixture,
                         public ::testing::WithParamInterface<const char*> {
  protected:
    TurnedOutputTest() { thirdOutput = GetParam(); }
};

// The frame that shows where the pointer came to rest arrives after the last
// move: the live view takes it then, with no wiggle of the pointer.
TEST_F(WaylandDesktopTest, AQuickLiveDragOntoTheOtherOutputShowsItsColourWithNoFurtherMove) {
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    const std::optional<std::uint32_t> there = sway.PixelUnder(1150, 330);
    ASSERT_TRUE(there);
    ASSERT_TRUE(PressOn(kSlot1));
    ASSERT_TRUE(QuickStepsTo(map.X(kSlot1[0]), map.Y(kSlot1[1]), 1150, 330));
    EXPECT_TRUE(WaitUntil([&] { return ShownAt(kSlot1) == *there; }))
        << "slot 1 shows " << std::hex << ShownAt(kSlot1) << ", the screen " << *there;
    ASSERT_TRUE(driver.Send("release"));
}

TEST_F(WaylandDesktopTest, AQuickLiveZoomDragEndingOnTheScaledOutputShowsItsPixels) {
    ShowPattern(kRightPattern);
    StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
    const double zoom[] = {kZoomLeft + 52, kZoomTop + 36};
    ASSERT_TRUE(PressOn(zoom));
    // Logical (1000, 200) is physical (300, 300) of the scaled output.
    ASSERT_TRUE(QuickStepsTo(map.X(zoom[0]), map.Y(zoom[1]), 1000, 200));
    const auto pattern = [](int i, int j) -> std::optional<std::uint32_t> {
        if (UnderTheCross(i - 52, j - 36, 1.5))
            return std::nullopt;
        return PatternPixel(300 - 52 + i - 150, 300 - 36 + j - 150);
    };
    EXPECT_TRUE(WaitUntil([&] { return ZoomShowsPixels(pattern, true); }))
        << "the zoom viewer does not show the scaled output's pixels around the pointer";
    ASSERT_TRUE(driver.Send("release"));
}

// Left of the edge the zoom shows the left output's own pixels; right of it
// each of the scaled output's pixels that holds the logical position of the
// zoom pixel's centre.
TEST_F(WaylandDesktopTest, AZoomReleasedNearTheEdgeShowsBothOutputs) {
    ShowPattern(kEdgePattern);
    StartVeltro({"QT_QPA_PLATFORM=wayland"});
    const double zoom[] = {kZoomLeft + 52, kZoomTop + 36};
    ASSERT_TRUE(PressOn(zoom));
    constexpr int kEdgeX = 790;
    constexpr int kEdgeY = 300;
    ASSERT_TRUE(RestAt(kEdgeX, kEdgeY));
    ASSERT_TRUE(driver.Send("release"));
    const auto desktop = [](int i, int j) -> std::optional<std::uint32_t> {
        if (UnderTheCross(i - 52, j - 36, 1))
            return std::nullopt;
        const int x = kEdgeX - 52 + i;
        const int y = kEdgeY - 36 + j;
        if (x < 800)
            return SwaySession::kLeftBackground;
        const int pixelX = int(std::floor((x + 0.5 - 800) * 1.5));
        const int pixelY = int(std::floor((y + 0.5) * 1.5));
        return PatternPixel(pixelX, pixelY - 375);
    };
    EXPECT_TRUE(WaitUntil([&] { return ZoomShowsPixels(desktop, false); }))
        << "the zoom viewer does not show both sides of the edge";
}

// Docking a laptop while the zoom drag is held: the zoom follows the pointer
// onto the new output, pixel for pixel as grim reads it back there, and the
// drag goes on (its mark shows).
TEST_F(WaylandDesktopTest, AnOutputCreatedDuringALiveZoomDragIsShownOnceThePointerIsOverIt) {
    ShowPattern(kLeftPattern);
    // The protocol log tells whether the compositor took the pointer away.
    StartVeltro({"QT_QPA_PLATFORM=wayland", "WAYLAND_DEBUG=client"}, kSnapOff);
    const double zoom[] = {kZoomLeft + 52, kZoomTop + 36};
    ASSERT_TRUE(PressOn(zoom));
    ASSERT_TRUE(HoverUntil(kAtX, kAtY, [&] { return ZoomShows(kAtX, kAtY, true); }))
        << "the zoom viewer does not show the left pattern";
    const std::size_t logBeforePlugging = Log("veltro.log").size();
    ASSERT_TRUE(sway.PlugOutput()) << sway.Error();
    ASSERT_TRUE(driver.SetDesktop(sway.DesktopWidth(), sway.DesktopHeight()));
    // Pixel (400, 300) of the new output.
    constexpr int kOnItX = 400;
    constexpr int kOnItY = 300;
    Image plugged;
    const bool followed = HoverUntil(SwaySession::kPluggedLeft + kOnItX, kOnItY, [&] {
        plugged = sway.Grab("HEADLESS-3");
        return !plugged.Empty() && ZoomShows(kOnItX, kOnItY, true, &plugged);
    });
    static const std::regex leave(R"(wl_pointer[@#]\d+\.leave\()");
    if (!followed && std::regex_search(Log("veltro.log").substr(logBeforePlugging), leave))
        GTEST_SKIP() << sway.Version()
                     << " sent the window a wl_pointer.leave when it configured the created "
                        "output: the held drag gets no more motion";
    EXPECT_TRUE(followed) << "the zoom viewer does not show the new output; its centre pixel "
                             "there is "
                          << std::hex << (plugged.Empty() ? 0 : plugged.Pixel(kOnItX, kOnItY));
    ASSERT_TRUE(driver.Send("release"));
}

// An output created during a drag, over which the drag ends: whether the
// compositor went on sending the drag's motion (sway 1.7) or took the pointer
// away (sway 1.10 sends a leave), the drags after it pick exactly, on the old
// output and on the new one, and the release keeps what the slot showed.
TEST_F(WaylandDesktopTest, DragsAfterOneDuringWhichAnOutputCamePickExactly) {
    PressOnTheZoomViewerOverThePattern();
    ASSERT_TRUE(HoverUntil(kAtX, kAtY, [&] { return ZoomShows(kAtX, kAtY, true); }))
        << "the zoom viewer does not show the left pattern";
    ASSERT_TRUE(sway.PlugOutput()) << sway.Error();
    ASSERT_TRUE(driver.SetDesktop(sway.DesktopWidth(), sway.DesktopHeight()));
    ASSERT_TRUE(driver.Move(SwaySession::kPluggedLeft + 400, 300));
    ASSERT_TRUE(driver.Send("release"));
    for (const auto& [x, y] :
         {std::pair{30.0, 500.0}, {SwaySession::kPluggedLeft + 100.0, 300.0}}) {
        const std::optional<std::uint32_t> there = sway.PixelUnder(x, y);
        ASSERT_TRUE(there);
        // The new output may draw the frame that the program asked for well
        // after grim's: the pick is let go once slot 1 shows the spot.
        ASSERT_TRUE(PressOn(kSlot1));
        EXPECT_TRUE(HoverUntil(x, y, [&] { return ShownAt(kSlot1) == *there; }))
            << x << "," << y << ": slot 1 shows " << std::hex << ShownAt(kSlot1) << ", the screen "
            << *there;
        ASSERT_TRUE(driver.Send("release"));
        EXPECT_EQ(ShownAt(kSlot1), *there) << x << "," << y << ": after the release";
    }
}

TEST_P(TurnedOutputTest, PicksAndTheZoomAreExact) {
    ShowPattern(kTurnedPattern);
    StartVeltro({"QT_QPA_PLATFORM=wayland"});
    struct Case {
        double x, y;
    };
    for (const Case& c :
         {Case{150.5, 720.25}, Case{101, 701}, Case{399.75, 899.5}, Case{260, 810.75}}) {
        const std::uint32_t want = PatternPixel(int(c.x) - 100, int(c.y) - 700);
        EXPECT_TRUE(PicksAt(c.x, c.y, want)) << c.x << "," << c.y << ": slot 1 shows " << std::hex
                                             << ShownAt(kSlot1) << ", the pixel is " << want;
    }
    const double zoom[] = {kZoomLeft + 52, kZoomTop + 36};
    ASSERT_TRUE(PressOn(zoom));
    ASSERT_TRUE(RestAt(250, 800));
    ASSERT_TRUE(driver.Send("release"));
    const auto pattern = [](int i, int j) -> std::optional<std::uint32_t> {
        if (UnderTheCross(i - 52, j - 36, 1))
            return std::nullopt;
        return PatternPixel(250 - 52 + i - 100, 800 - 36 + j - 700);
    };
    EXPECT_TRUE(WaitUntil([&] { return ZoomShowsPixels(pattern, false); }))
        << "the zoom viewer does not show the turned output's pixels";
}

INSTANTIATE_TEST_SUITE_P(Transforms, TurnedOutputTest,
                         ::testing::Values("90", "180", "270", "flipped", "flipped-90",
                                           "flipped-180", "flipped-270"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return "T" + name;
                         });

} // namespace
