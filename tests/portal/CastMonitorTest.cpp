#include "screen/portal/CastMonitor.h"
#include "screen/ScreenSource.h"
#include "screen/portal/CursorMatchLocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A monitor at scale 1 and one at scale 1.5 to its right, as a desktop laid
// out in logical units casts them.
const std::vector<OutputLayout> kSideBySide = {
    LayoutOfMonitor({0, 0, 800, 600}, 800, 600),
    LayoutOfMonitor({800, 0, 800, 600}, 1200, 900),
};

// The monitor under a desktop point, if any.
std::optional<int> MonitorAt(const std::vector<OutputLayout>& monitors, LogicalPoint point) {
    const auto pixel = OutputPixelAt(monitors, point);
    // Empty when the point lies on no monitor; otherwise the index into the list.
    return pixel ? std::optional(pixel->output) : std::nullopt;
}

// Left and top edges belong to a monitor, right and bottom edges do not: x = 800 is already on
// monitor 1, while x = 1600 and y = 600 are on none.
TEST(MonitorLayoutTest, APointIsOnTheMonitorWhoseRectangleHoldsIt) {
    struct Case {
        LogicalPoint point;
        std::optional<int> want;
    };
    const Case cases[] = {
        {{0, 0}, 0},       {{799.99, 599.99}, 0}, {{800, 0}, 1},    {{1599.5, 300}, 1},
        {{1600, 300}, {}}, {{-0.01, 10}, {}},     {{400, 600}, {}}, {{900, -1}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonitorAt(kSideBySide, c.point), c.want) << c.point.x << "," << c.point.y;
}

TEST(MonitorLayoutTest, FramePixelsAreFlooredAtTheMonitorsOwnScale) {
    struct Case {
        int monitor;
        LogicalPoint point;
        ScreenPoint want;
    };
    // The monitor's left edge is taken off before scaling: 801 + 1/3 + 1/256 is 1.3372 units into
    // monitor 1, times 1.5 is 2.006, so pixel 2.
    const Case cases[] = {
        {0, {10.5, 20.99}, {10, 20}},
        {0, {799.9, 0}, {799, 0}},
        // 1.5 physical pixels per unit: 0.66 units is pixel 0, 0.67 pixel 1.
        {1, {800.66, 0.66}, {0, 0}},
        {1, {800.67, 0.67}, {1, 1}},
        {1, {801, 1}, {1, 1}},
        {1, {801 + 1 / 3.0 + 1 / 256.0, 1}, {2, 1}},
        {1, {1599.99, 599.99}, {1199, 899}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputPixelAt(kSideBySide, c.point), (OutputPixel{c.monitor, c.want.x, c.want.y}))
            << c.monitor << ": " << c.point.x << "," << c.point.y;
}

TEST(MonitorLayoutTest, EveryPhysicalPixelOfAScaledMonitorIsReachedFromItsOwnCorner) {
    const OutputLayout& scaled = kSideBySide[1];
    for (int x = 0; x < scaled.pixelWidth; ++x) {
        // The pointer at the pixel's top-left corner, in 1/256 units as the
        // window system reports it, rounded up to stay inside the pixel.
        const double logical = std::ceil(x / scaled.scale.Value() * 256) / 256;
        // For x = 1 the corner is 170.67/256 units, rounded up to 171/256, which times 1.5 is
        // 1.002 and so pixel 1. Rounded down, 170/256 would give 0.996 and land on pixel 0.
        ASSERT_EQ(OutputPixelAt(kSideBySide, {scaled.logical.left + logical, 0}),
                  (OutputPixel{1, x, 0}))
            << x;
    }
}

TEST(MonitorLayoutTest, AMonitorsScaleIsItsFramesRatioEvenWhereASmallerFractionGivesItsSize) {
    // 2256 x 1504 pixels at 1.504 are 1500 x 1000 units; 170/113 gives that
    // size too, but would put (1496, 998) on pixel (2250, 1501).
    const std::vector<OutputLayout> monitor = {LayoutOfMonitor({0, 0, 1500, 1000}, 2256, 1504)};
    // 1496 * 1.504 is 2249.98 and 998 * 1.504 is 1500.99, both just short of the next pixel, so a
    // slightly larger ratio shows up here.
    EXPECT_EQ(OutputPixelAt(monitor, {1496, 998}), (OutputPixel{0, 2249, 1500}));
}

// 1920 x 1080 pixels at 1.15 give 1670 x 939 units after rounding each
// side, so the two sides' ratios differ: 900 units down are pixel 1035,
// where the width's ratio would say 1034.
TEST(MonitorLayoutTest, EachSideOfACastMonitorKeepsItsOwnRatio) {
    const std::vector<OutputLayout> monitor = {LayoutOfMonitor({0, 0, 1670, 939}, 1920, 1080)};
    EXPECT_EQ(OutputPixelAt(monitor, {1669.5, 900}), (OutputPixel{0, 1919, 1035}));
    // The way back gives the pixel's corner in fractional units, again with a ratio for each side.
    // It isn't rounded, hence the tolerance.
    const LogicalPoint corner = DesktopPointOf(monitor[0], 1919, 1079);
    EXPECT_NEAR(corner.x, 1919 * 1670.0 / 1920, 1e-9);
    EXPECT_NEAR(corner.y, 1079 * 939.0 / 1080, 1e-9);
}

TEST(MonitorLayoutTest, WindowUnitsAreDesktopUnitsUnlessEveryFrameHasItsRectanglesSize) {
    // Monitor 0 has a frame of its rectangle's size, but monitor 1 has not, and one such monitor
    // is enough to keep the factor at 1.
    EXPECT_EQ(DesktopUnitsPerWindowUnit(kSideBySide, 2.0), 1.0);
    EXPECT_EQ(DesktopUnitsPerWindowUnit({LayoutOfMonitor({0, 0, 1600, 1200}, 3200, 2400)}, 2.0),
              1.0);
    // Laid out in physical pixels: a window of buffer scale 2 moves two
    // desktop units per unit of its own.
    EXPECT_EQ(DesktopUnitsPerWindowUnit({LayoutOfMonitor({0, 0, 3200, 2400}, 3200, 2400)}, 2.0),
              2.0);
    EXPECT_EQ(DesktopUnitsPerWindowUnit({LayoutOfMonitor({0, 0, 800, 600}, 800, 600)}, 1.0), 1.0);
}

// The window's client area at (100, 50); the press at (30, 40) in it.
TEST(MonitorLayoutTest, TheWindowIsPlacedFromThePointerReportAndItsPress) {
    struct Case {
        const char* what;
        std::size_t monitor;
        int cursorX, cursorY;
        double pressX, pressY;
    };
    const Case cases[] = {
        {"report on the monitor at scale 1", 0, 130, 90, 30, 40},
        // The window reaches onto the scaled monitor: the press at (730.4,
        // 40.2) in it is at (830.4, 90.2), physical (45.6, 135.3), which
        // the desktop reports rounded as (46, 135).
        {"report rounded on the monitor at scale 1.5", 1, 46, 135, 730.4, 40.2},
        {"report rounded down", 1, 45, 135, 730.4, 40.2},
    };
    // The origin must come out whole although the report is rounded to a pixel. Pixel (46, 135) is
    // desktop (830.67, 90), less the press (100.27, 49.8); pixel 45 gives x = 99.6. Both must end
    // at (100, 50).
    for (const Case& c : cases) {
        const WindowPlacement placement = WindowPlacement::FromPointer(
            DesktopPointOf(kSideBySide[c.monitor], c.cursorX, c.cursorY), c.pressX, c.pressY, 1.0);
        EXPECT_EQ(placement.Origin().x, 100) << c.what;
        EXPECT_EQ(placement.Origin().y, 50) << c.what;
    }
}

TEST(MonitorLayoutTest, AWindowPositionMapsToTheExactPixelOnEitherMonitor) {
    const WindowPlacement placement =
        WindowPlacement::FromPointer(DesktopPointOf(kSideBySide[0], 130, 90), 30, 40, 1.0);
    struct Case {
        double windowX, windowY;
        OutputPixel pixel;
    };
    // Crossing to monitor 1 changes the scale within one window: x = 750.5 is desktop 850.5, 50.5
    // units into that monitor, so 75.75 and pixel 75.
    const Case cases[] = {
        {0, 0, {0, 100, 50}},     {699.5, 549.5, {0, 799, 599}}, {700, 0, {1, 0, 75}},
        {750.5, 10, {1, 75, 90}}, {751, 10.7, {1, 76, 91}},      {1499.99, 549.99, {1, 1199, 899}},
    };
    for (const Case& c : cases) {
        const LogicalPoint point = placement.DesktopPointOf(c.windowX, c.windowY);
        EXPECT_EQ(OutputPixelAt(kSideBySide, point), c.pixel) << c.windowX << "," << c.windowY;
    }
}

TEST(MonitorLayoutTest, OnADesktopLaidOutInPhysicalPixelsWindowUnitsAreScaled) {
    const std::vector<OutputLayout> physical = {LayoutOfMonitor({0, 0, 3200, 2400}, 3200, 2400)};
    const double units = DesktopUnitsPerWindowUnit(physical, 2.0);
    // With 2 desktop units per window unit, the press is (60, 80) from the origin, so the report
    // at (260, 180) puts the window at (200, 100). Window x = 10.5 is then 200 + 21 = 221.
    const WindowPlacement placement =
        WindowPlacement::FromPointer(DesktopPointOf(physical[0], 260, 180), 30, 40, units);
    EXPECT_EQ(placement.Origin().x, 200);
    EXPECT_EQ(placement.Origin().y, 100);
    EXPECT_EQ(OutputPixelAt(physical, placement.DesktopPointOf(10.5, 1.25)),
              (OutputPixel{0, 221, 102}));
}

} // namespace

namespace {

std::optional<WindowPlacement> PlacementOf(const std::optional<LocatedWindow>& located) {
    return located ? std::optional(located->placement) : std::nullopt;
}

// The window at (100, 50); the pointer pressed at (30, 40) in it and moved
// by steps that differ, as a hand moves it.
struct Track {
    static constexpr std::pair<int, int> kPath[] = {{30, 40}, {35, 42}, {38, 46}, {44, 47},
                                                    {45, 52}, {52, 53}, {54, 58}, {61, 60}};
    CursorMatchLocator locator;
    std::optional<WindowPlacement> placement;
    void Event(int step) { locator.AddEvent(kPath[step].first, kPath[step].second); }
    void Report(int step) {
        locator.AddReport({100.0 + kPath[step].first, 50.0 + kPath[step].second});
    }
    std::optional<LogicalPoint> Origin() {
        placement = PlacementOf(locator.Locate(1.0, placement));
        return placement ? std::optional(placement->Origin()) : std::nullopt;
    }
};

void ExpectOrigin(Track& track, const char* what) {
    const auto origin = track.Origin();
    ASSERT_TRUE(origin) << what;
    EXPECT_EQ(origin->x, 100) << what;
    EXPECT_EQ(origin->y, 50) << what;
}

TEST(WindowLocatorTest, AReportOfThePressHeldStillPlacesTheWindow) {
    Track track;
    // An origin needs at least one event and one report; either alone gives none.
    EXPECT_FALSE(track.Origin());
    track.Event(0);
    EXPECT_FALSE(track.Origin());
    track.Report(0);
    ExpectOrigin(track, "press and its report");
    for (int step = 1; step < 8; ++step) {
        track.Report(step);
        ExpectOrigin(track, "a report ahead of its event");
        track.Event(step);
        ExpectOrigin(track, "its event");
    }
}

// Report 1 against the press alone gives (105, 52). Once events 1 and 2 are in, the step of (3, 4)
// between the two reports fits only those events, and the origin becomes (100, 50).
TEST(WindowLocatorTest, AReportOfAMoveNotSeenYetIsCorrectedByTheEventsThatFollow) {
    Track track;
    track.Event(0);
    track.Report(1);
    const auto early = track.Origin();
    ASSERT_TRUE(early);
    EXPECT_NE(early->x, 100) << "a report of a move the window has not seen";
    track.Report(2);
    track.Event(1);
    track.Event(2);
    ExpectOrigin(track, "the events caught up");
    track.Report(3);
    ExpectOrigin(track, "a further report ahead");
}

TEST(WindowLocatorTest, ReportsAheadAllAlongAndAtTheCastsOwnRateSettleOnTheTrueOrigin) {
    Track track;
    track.Event(0);
    for (int step = 1; step < 8; ++step) {
        // Only odd steps are reported, each before its own event, so the reports skip positions
        // that the window has seen.
        if (step % 2 == 1)
            track.Report(step);
        track.Event(step - 1);
    }
    track.Event(7);
    track.Report(7);
    ExpectOrigin(track, "at rest after the last step");
}

TEST(WindowLocatorTest, APointerThatMovedAndRestedBeforeTheCastStartedIsPlacedByItsRest) {
    Track track;
    for (int step = 0; step < 8; ++step)
        track.Event(step);
    // The report must be paired with the last event, (161, 110) less (61, 60), not with the press,
    // which would give (131, 70).
    track.Report(7);
    ExpectOrigin(track, "the first report, of the pointer at rest");
}

TEST(WindowLocatorTest, EqualStepsOneReportAheadKeepThePlaceOfThePressReport) {
    CursorMatchLocator locator;
    std::optional<WindowPlacement> placement;
    locator.AddEvent(30, 40);
    locator.AddReport({130, 90});
    for (int step = 1; step < 20; ++step) {
        locator.AddReport({130.0 + 5 * (step + 1), 90.0 + 2 * (step + 1)});
        locator.AddEvent(30 + 5 * step, 40 + 2 * step);
        placement = PlacementOf(locator.Locate(1.0, placement));
        ASSERT_TRUE(placement) << step;
        EXPECT_EQ(placement->Origin().x, 100) << step;
        EXPECT_EQ(placement->Origin().y, 50) << step;
    }
}

// A drag pressed at (30, 40) in the window at (100, 50), moved in equal
// steps and left resting, with the cast's report of each move coming
// `lag` moves after the window's event (-1: one move before it), for every
// `every`-th move from `first` on, and for the rest: in whatever order, the
// place found once both have the rest is the true one.
struct EqualSteps {
    const char* name;
    int moves;
    int lag;
    int every;
    int first;
};

std::optional<LogicalPoint> OriginAtRest(const EqualSteps& drag, int stepX, int stepY) {
    CursorMatchLocator locator;
    std::optional<WindowPlacement> placement;
    const auto reportOf = [&](int move) {
        locator.AddReport({130.0 + stepX * move, 90.0 + stepY * move});
        placement = PlacementOf(locator.Locate(1.0, placement));
    };
    const auto reported = [&](int move) {
        return move == drag.moves || (move >= drag.first && (move - drag.first) % drag.every == 0);
    };
    for (int event = 0; event <= drag.moves; ++event) {
        if (drag.lag < 0 && event + 1 <= drag.moves && reported(event + 1))
            reportOf(event + 1);
        locator.AddEvent(30 + stepX * event, 40 + stepY * event);
        placement = PlacementOf(locator.Locate(1.0, placement));
        const int move = event - drag.lag;
        if (drag.lag >= 0 && move >= 0 && reported(move))
            reportOf(move);
    }
    for (int move = drag.moves - drag.lag + 1; move <= drag.moves; ++move)
        if (reported(move))
            reportOf(move);
    return placement ? std::optional(placement->Origin()) : std::nullopt;
}

TEST(WindowLocatorTest, EqualStepsFindTheTrueOriginOnceThePointerRestsWhateverTheOrder) {
    const EqualSteps drags[] = {
        {"the press reported, in step", 6, 0, 1, 0},
        {"the press reported, one move behind", 6, 1, 1, 0},
        {"the press reported, one move ahead", 6, -1, 1, 0},
        {"first report one move behind, at the second move", 6, 1, 1, 1},
        {"first report one move ahead, at the first move", 6, -1, 1, 1},
        {"two moves behind, from the third", 7, 2, 1, 3},
        {"every other move, one behind", 8, 1, 2, 1},
        {"every other move, one ahead", 8, -1, 2, 1},
        {"only the rest", 5, 0, 100, 100},
        {"long, every move one behind", 40, 1, 1, 1},
        {"long, every other move one behind", 40, 1, 2, 1},
        {"long, every third move two behind", 40, 2, 3, 2},
        {"long, every other move one ahead", 40, -1, 2, 1},
    };
    for (const EqualSteps& drag : drags)
        for (const auto& [stepX, stepY] : {std::pair{50, 0}, std::pair{30, -40}, std::pair{5, 2}}) {
            const auto origin = OriginAtRest(drag, stepX, stepY);
            ASSERT_TRUE(origin) << drag.name << ", steps of " << stepX << "," << stepY;
            EXPECT_EQ(origin->x, 100) << drag.name << ", steps of " << stepX << "," << stepY;
            EXPECT_EQ(origin->y, 50) << drag.name << ", steps of " << stepX << "," << stepY;
        }
}

TEST(WindowLocatorTest, ReportsRoundedToFramePixelsOfAScaledMonitorStillGiveTheWholeOrigin) {
    const OutputLayout scaled = LayoutOfMonitor({800, 0, 800, 600}, 1200, 900);
    CursorMatchLocator locator;
    // The window at (700, 50); events at (130.4, 40.2) and (140.9, 47.7):
    // desktop (830.4, 90.2) and (840.9, 97.7), physical (45.6, 135.3) and
    // (61.35, 146.55), reported rounded.
    locator.AddEvent(130.4, 40.2);
    locator.AddReport(DesktopPointOf(scaled, 46, 135));
    locator.AddEvent(140.9, 47.7);
    locator.AddReport(DesktopPointOf(scaled, 61, 147));
    const auto placement = PlacementOf(locator.Locate(1.0, std::nullopt));
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->Origin().x, 700);
    EXPECT_EQ(placement->Origin().y, 50);
}

} // namespace
