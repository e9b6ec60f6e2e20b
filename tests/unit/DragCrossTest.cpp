#include "model/DragCross.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Device pixels per logical pixel as X11 and Wayland sessions have them.
constexpr double kRatios[] = {1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4};

bool Clear(std::uint32_t pixel) {
    return pixel == 0;
}

class DragCrossTest : public ::testing::TestWithParam<double> {
  protected:
    double ratio = GetParam();
    DragCrossShape shape = DragCrossShape::At(ratio);
    Image cross = DrawDragCross(shape);
    int centre = shape.centre;
};

TEST_P(DragCrossTest, ThePictureHasTheSideOfAUsualPointerWithTheHotSpotInItsMiddle) {
    EXPECT_EQ(cross.Width(), int(std::ceil(24 * ratio)));
    EXPECT_EQ(cross.Height(), cross.Width());
    // A whole logical pixel, as Wayland takes the hot spot.
    EXPECT_DOUBLE_EQ(centre / ratio, 12);
}

TEST_P(DragCrossTest, TheHotSpotAndASquareOfAtLeastSevenLogicalPixelsAroundItAreClear) {
    const int side = 2 * shape.clearRadius + 1;
    EXPECT_GE(side, 7 * ratio);
    EXPECT_LT(side, 7 * ratio + 2);
    for (int y = centre - shape.clearRadius; y <= centre + shape.clearRadius; ++y)
        for (int x = centre - shape.clearRadius; x <= centre + shape.clearRadius; ++x)
            ASSERT_TRUE(Clear(cross.Pixel(x, y))) << x << "," << y;
}

// From the clear square outwards along the centre row: the rim, the dark
// arm up to the reach, the rim, then nothing to the picture's edge.
TEST_P(DragCrossTest, EachArmRunsFromTheClearSquareToTheReachInsideARim) {
    const auto expected = [&](int distance) {
        if (distance <= shape.clearRadius || distance > shape.reach + shape.rim)
            return std::uint32_t(0);
        if (distance <= shape.clearRadius + shape.rim || distance > shape.reach)
            return kDragCrossRim;
        return kDragCrossArm;
    };
    for (int x = 0; x < cross.Width(); ++x)
        ASSERT_EQ(cross.Pixel(x, centre), expected(std::abs(x - centre))) << "column " << x;
    for (int y = 0; y < cross.Height(); ++y)
        ASSERT_EQ(cross.Pixel(centre, y), expected(std::abs(y - centre))) << "row " << y;
    EXPECT_NEAR(shape.reach / ratio, 10, 1 / ratio);
    EXPECT_GE(shape.reach - shape.clearRadius - shape.rim, 5 * ratio) << "a dark arm this short";
}

// The picture looks the same turned by a quarter or mirrored about the hot
// spot, so the pointer's middle lies exactly on the sampled pixel.
TEST_P(DragCrossTest, TheCrossIsSymmetricAboutTheHotSpot) {
    const int reachable = std::min(centre, cross.Width() - 1 - centre);
    for (int dy = -reachable; dy <= reachable; ++dy) {
        for (int dx = -reachable; dx <= reachable; ++dx) {
            const std::uint32_t pixel = cross.Pixel(centre + dx, centre + dy);
            ASSERT_EQ(cross.Pixel(centre - dx, centre + dy), pixel) << dx << "," << dy;
            ASSERT_EQ(cross.Pixel(centre + dx, centre - dy), pixel) << dx << "," << dy;
            ASSERT_EQ(cross.Pixel(centre + dy, centre + dx), pixel) << dx << "," << dy;
        }
    }
    // What lies beyond the mirrored range, at the picture's edges, is clear.
    for (int y = 0; y < cross.Height(); ++y) {
        for (int x = 0; x < cross.Width(); ++x) {
            const bool beyond = std::max(std::abs(x - centre), std::abs(y - centre)) > reachable;
            ASSERT_TRUE(!beyond || Clear(cross.Pixel(x, y))) << x << "," << y;
        }
    }
}

// Dark arms on a dark background and the rim on a light one: every dark
// pixel is surrounded by the rim's width of opaque pixels, and only the
// arms' bands hold opaque pixels at all.
TEST_P(DragCrossTest, TheDarkArmsLieInsideALightRimOnBandsThroughTheHotSpot) {
    const int band = shape.armHalfWidth + shape.rim;
    int dark = 0;
    for (int y = 0; y < cross.Height(); ++y) {
        for (int x = 0; x < cross.Width(); ++x) {
            const std::uint32_t pixel = cross.Pixel(x, y);
            if (Clear(pixel))
                continue;
            ASSERT_TRUE(pixel == kDragCrossArm || pixel == kDragCrossRim) << x << "," << y;
            ASSERT_TRUE(std::abs(x - centre) <= band || std::abs(y - centre) <= band)
                << x << "," << y;
            if (pixel != kDragCrossArm)
                continue;
            ++dark;
            for (int ny = y - shape.rim; ny <= y + shape.rim; ++ny)
                for (int nx = x - shape.rim; nx <= x + shape.rim; ++nx)
                    ASSERT_FALSE(Clear(cross.Pixel(nx, ny)))
                        << nx << "," << ny << " by " << x << "," << y;
        }
    }
    const int armLength = shape.reach - shape.clearRadius - shape.rim;
    EXPECT_EQ(dark, 4 * armLength * (2 * shape.armHalfWidth + 1));
    EXPECT_NEAR(2 * shape.armHalfWidth + 1, ratio, 1) << "the arms are a logical pixel thick";
}

INSTANTIATE_TEST_SUITE_P(Ratios, DragCrossTest, ::testing::ValuesIn(kRatios));

TEST(DragCrossShapeTest, ARatioBelowOneDrawsTheCrossOfRatioOne) {
    const DragCrossShape one = DragCrossShape::At(1);
    for (double ratio : {0.5, 0.0, -2.0, std::nan("")}) {
        const DragCrossShape shape = DragCrossShape::At(ratio);
        EXPECT_EQ(DrawDragCross(shape), DrawDragCross(one)) << ratio;
        EXPECT_EQ(shape.centre, one.centre) << ratio;
    }
}

} // namespace
