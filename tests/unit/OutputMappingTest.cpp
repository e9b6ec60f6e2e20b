/*
 * Checks the arithmetic between logical desktop coordinates and physical pixels on outputs with
 * fractional scales. The scale is first recovered as a fraction from the two sizes of an output.
 * Positions are then mapped from logical to physical, and pixel rectangles back to logical
 * regions. Both mappings use the same two-output desktop, whose second output has a rounded
 * logical width.
 */
#include "screen/OutputMapping.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The desktop of the end-to-end tests: 800 x 600 pixels at scale 1, and
// 800 x 600 pixels at scale 1.5 to its right, 533 x 400 logical.
const std::vector<OutputLayout> kDesktop = {
    {{0, 0, 800, 600}, 800, 600, {1, 1}},
    {{800, 0, 533, 400}, 800, 600, {3, 2}},
};

TEST(ScaleOfOutputTest, FindsTheFractionThatGivesTheLogicalSize) {
    struct Case {
        int pixelWidth, pixelHeight, logicalWidth, logicalHeight;
        OutputScale want;
    };
    // Logical sizes are whole numbers, so the plain quotient is often slightly off: 800 / 533 is
    // about 1.5009 and 1366 / 1093 about 1.2498. The result must still be the exact fraction 3/2
    // or 5/4.
    const Case cases[] = {
        {800, 600, 800, 600, {1, 1}},     {800, 600, 533, 400, {3, 2}},
        {1920, 1080, 1280, 720, {3, 2}},  {2560, 1440, 1280, 720, {2, 1}},
        {1920, 1080, 1536, 864, {5, 4}},  {2880, 1800, 1646, 1029, {7, 4}},
        {3840, 2160, 1280, 720, {3, 1}},  {1366, 768, 1093, 614, {5, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleOfOutput(c.pixelWidth, c.pixelHeight, c.logicalWidth, c.logicalHeight),
                  c.want)
            << c.pixelWidth << "x" << c.pixelHeight << " as " << c.logicalWidth << "x"
            << c.logicalHeight;
}

TEST(OutputPixelAtTest, FloorsTheLogicalPositionTimesTheScaleOnTheOutputThatHoldsIt) {
    struct Case {
        LogicalPoint at;
        std::optional<OutputPixel> want;
    };
    // The output's origin is subtracted before scaling: (1000.25 - 800) * 1.5 = 300.375 gives
    // pixel 300, counted from that output's own corner. The right edge belongs to the next output,
    // so x = 800 is pixel 0 of output 1.
    const Case cases[] = {
        {{0, 0}, OutputPixel{0, 0, 0}},
        {{799.75, 599.5}, OutputPixel{0, 799, 599}},
        {{123.99, 45.01}, OutputPixel{0, 123, 45}},
        {{800, 0}, OutputPixel{1, 0, 0}},
        {{800.5, 0.25}, OutputPixel{1, 0, 0}},
        {{800.75, 0.75}, OutputPixel{1, 1, 1}},
        {{801, 1}, OutputPixel{1, 1, 1}},
        {{801.5, 1.5}, OutputPixel{1, 2, 2}},
        {{1000.25, 300.5}, OutputPixel{1, 300, 450}},
        {{1000.75, 301}, OutputPixel{1, 301, 451}},
        {{1332.99, 399.9}, OutputPixel{1, 799, 599}},
        // Beyond the desktop, and below the smaller output.
        {{-0.25, 10}, std::nullopt},
        {{1333.5, 10}, std::nullopt},
        {{900, 450}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputPixelAt(kDesktop, c.at), c.want) << c.at.x << "," << c.at.y;
}

TEST(OutputPixelAtTest, EveryQuarterLogicalPixelOfTheScaledOutputLandsOnItsFlooredPixel) {
    for (int quarter = 0; quarter < 533 * 4; ++quarter) {
        // Quarters and their products with 1.5 are exact in binary, so the expected floor below
        // has no rounding error. The last step, 532.75 * 1.5 = 799.125, lands on the last pixel,
        // 799.
        const double x = 800 + quarter / 4.0;
        const auto got = OutputPixelAt(kDesktop, {x, 10});
        ASSERT_TRUE(got);
        ASSERT_EQ(got->x, int(std::floor(quarter * 1.5 / 4))) << x;
    }
}

TEST(LogicalRegionCoveringTest, CoversThePixelsFromAWholePhysicalCorner) {
    struct Case {
        int output;
        DesktopRect pixels;
        DesktopRect want;
    };
    // Both rectangles are relative to the output, not to the desktop. For {301, 451, 257, 193},
    // 301 / 1.5 is about 200.7 and goes down to the even number 200; the right edge 558 / 1.5 =
    // 372 gives width 172. The bottom edge 644 is cut to 600, so the height is 400 - 300 = 100.
    const Case cases[] = {
        {0, {100, 50, 257, 193}, {100, 50, 257, 193}},
        {0, {-100, -20, 257, 193}, {0, 0, 157, 173}},
        {0, {700, 500, 257, 193}, {700, 500, 100, 100}},
        // At 1.5 the corner is a multiple of 2 logical pixels: 3 physical.
        {1, {301, 451, 257, 193}, {200, 300, 172, 100}},
        {1, {300, 100, 3, 3}, {200, 66, 2, 3}},
        {1, {799, 599, 1, 1}, {532, 398, 1, 2}},
        {1, {900, 10, 5, 5}, {}},
    };
    for (const Case& c : cases) {
        const OutputLayout& output = kDesktop[std::size_t(c.output)];
        const DesktopRect got = LogicalRegionCovering(output, c.pixels);
        EXPECT_EQ(got, c.want) << c.pixels.left << "," << c.pixels.top;
        // A rectangle wholly off the output gives an empty region, which has no corner to check.
        if (got.width == 0)
            continue;
        const int left = PhysicalOf(output, got.left);
        const int top = PhysicalOf(output, got.top);
        // Equality without a tolerance is intended: it holds only if the logical corner falls
        // exactly on a physical pixel.
        EXPECT_EQ(double(left), got.left * output.scale.Value());
        EXPECT_EQ(double(top), got.top * output.scale.Value());
        // The region may begin before the wanted pixels but not after them. A wanted edge left of
        // the output counts as 0, because the region is cut there.
        EXPECT_LE(left, std::max(c.pixels.left, 0));
        EXPECT_LE(top, std::max(c.pixels.top, 0));
    }
}

} // namespace
