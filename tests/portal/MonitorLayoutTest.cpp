#include "sampling/portal/MonitorLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A monitor at scale 1 and one at scale 1.5 to its right, as a desktop laid
// out in logical units casts them.
const std::vector<MonitorGeometry> kSideBySide = {
    {0, 0, 800, 600, 800, 600},
    {800, 0, 800, 600, 1200, 900},
};

TEST(MonitorLayoutTest, APointIsOnTheMonitorWhoseRectangleHoldsIt) {
    struct Case {
        DesktopPoint point;
        std::optional<std::size_t> want;
    };
    const Case cases[] = {
        {{0, 0}, 0},       {{799.99, 599.99}, 0}, {{800, 0}, 1},          {{1599.5, 300}, 1},
        {{1600, 300}, {}}, {{-0.01, 10}, {}},     {{400, 600}, {}},       {{900, -1}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonitorAt(kSideBySide, c.point), c.want) << c.point.x << "," << c.point.y;
}

TEST(MonitorLayoutTest, FramePixelsAreFlooredAtTheMonitorsOwnScale) {
    struct Case {
        std::size_t monitor;
        DesktopPoint point;
        ScreenPoint want;
    };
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
        EXPECT_EQ(FramePixelAt(kSideBySide[c.monitor], c.point), c.want)
            << c.monitor << ": " << c.point.x << "," << c.point.y;
}

TEST(MonitorLayoutTest, EveryPhysicalPixelOfAScaledMonitorIsReachedFromItsOwnCorner) {
    const MonitorGeometry& scaled = kSideBySide[1];
    for (int x = 0; x < scaled.frameWidth; ++x) {
        // The pointer at the pixel's top-left corner, in 1/256 units as the
        // window system reports it, rounded up to stay inside the pixel.
        const double logical = std::ceil(x / scaled.ScaleX() * 256) / 256;
        ASSERT_EQ(FramePixelAt(scaled, {scaled.x + logical, 0}).x, x) << x;
    }
}

TEST(MonitorLayoutTest, WindowUnitsAreDesktopUnitsUnlessEveryFrameHasItsRectanglesSize) {
    EXPECT_EQ(DesktopUnitsPerWindowUnit(kSideBySide, 2.0), 1.0);
    EXPECT_EQ(DesktopUnitsPerWindowUnit({{0, 0, 1600, 1200, 3200, 2400}}, 2.0), 1.0);
    // Laid out in physical pixels: a window of buffer scale 2 moves two
    // desktop units per unit of its own.
    EXPECT_EQ(DesktopUnitsPerWindowUnit({{0, 0, 3200, 2400, 3200, 2400}}, 2.0), 2.0);
    EXPECT_EQ(DesktopUnitsPerWindowUnit({{0, 0, 800, 600, 800, 600}}, 1.0), 1.0);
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
        std::size_t monitor;
        ScreenPoint pixel;
    };
    const Case cases[] = {
        {0, 0, 0, {100, 50}},
        {699.5, 549.5, 0, {799, 599}},
        {700, 0, 1, {0, 75}},
        {750.5, 10, 1, {75, 90}},
        {751, 10.7, 1, {76, 91}},
        {1499.99, 549.99, 1, {1199, 899}},
    };
    for (const Case& c : cases) {
        const DesktopPoint point = placement.DesktopPointOf(c.windowX, c.windowY);
        const auto monitor = MonitorAt(kSideBySide, point);
        ASSERT_EQ(monitor, c.monitor) << c.windowX << "," << c.windowY;
        EXPECT_EQ(FramePixelAt(kSideBySide[*monitor], point), c.pixel)
            << c.windowX << "," << c.windowY;
    }
}

TEST(MonitorLayoutTest, OnADesktopLaidOutInPhysicalPixelsWindowUnitsAreScaled) {
    const std::vector<MonitorGeometry> physical = {{0, 0, 3200, 2400, 3200, 2400}};
    const double units = DesktopUnitsPerWindowUnit(physical, 2.0);
    const WindowPlacement placement =
        WindowPlacement::FromPointer(DesktopPointOf(physical[0], 260, 180), 30, 40, units);
    EXPECT_EQ(placement.Origin().x, 200);
    EXPECT_EQ(placement.Origin().y, 100);
    EXPECT_EQ(FramePixelAt(physical[0], placement.DesktopPointOf(10.5, 1.25)),
              (ScreenPoint{221, 102}));
}

} // namespace
