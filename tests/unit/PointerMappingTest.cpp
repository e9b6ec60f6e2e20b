/*
 * Checks that a pointer event's logical position and screen scale lead back to the physical pixel
 * under the pointer. A helper builds events by dividing physical positions by the scale, and the
 * tests compare the recovered pixel with the one they began with.
 */
#include "screen/ScreenSource.h"

#include <gtest/gtest.h>

namespace {

// An event as the platform reports the physical position (x, y): logical
// coordinates are the physical ones divided by the scale around the
// screen's origin.
PointerEvent EventAt(double x, double y, double originX, double originY, double ratio) {
    PointerEvent event;
    event.globalX = originX + (x - originX) / ratio;
    event.globalY = originY + (y - originY) / ratio;
    event.screenLeft = originX;
    event.screenTop = originY;
    event.ratio = ratio;
    return event;
}

// The division in EventAt can round, so multiplying back may land slightly below a whole number,
// where a bare floor would give the pixel before.
TEST(PhysicalPixelOfTest, EveryWholePixelComesBackExactlyAtEveryScale) {
    for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
        for (const auto& [originX, originY] : {std::pair{0.0, 0.0}, std::pair{1920.0, -300.0}}) {
            for (int offset = -40; offset < 4000; ++offset) {
                const int x = int(originX) + offset;
                const int y = int(originY) + offset / 2;
                const ScreenPoint got = PhysicalPixelOf(EventAt(x, y, originX, originY, ratio));
                ASSERT_EQ(got, (ScreenPoint{x, y}))
                    << "ratio " << ratio << " origin " << originX << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(PhysicalPixelOfTest, APointerBetweenPixelsIsOnThePixelItsCornerLiesIn) {
    struct Case {
        double x, y;
        ScreenPoint want;
    };
    // Negative positions round down, not towards zero: -0.5 is on pixel -1. The 301.99 case shows
    // that correcting for rounding must not push a pointer onto the next pixel.
    const Case cases[] = {
        {301.5, 17.25, {301, 17}},
        {301.99, 17.9, {301, 17}},
        {-0.5, -3.5, {-1, -4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhysicalPixelOf(EventAt(c.x, c.y, 0, 0, 1.5)), c.want) << c.x << "," << c.y;
}

} // namespace
