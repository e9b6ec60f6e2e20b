#include "DragCross.h"

#include <cmath>

namespace {
// In logical pixels: the picture has the side of a usual pointer, with the
// hot spot in its middle, so the picture's pixel at the hot spot is a whole
// logical pixel at the ratios in use (1.25, 1.5, 2 ...). The clear square,
// 7 x 7, shows the sampled pixel with three neighbours each way, enough to
// see whether it lies on an edge, and keeps the arms off it even when a
// compositor scales the pointer and rounds its place by a pixel.
constexpr double kSide = 24;
constexpr double kHotSpot = 12;
constexpr double kClearSide = 7;
constexpr double kReach = 10;

// Whole device pixels in `logical` pixels; 1.25 x 12 is 15 although the
// product may fall a hair short of it.
int DevicePixelsDown(double logical, double ratio) {
    return int(std::floor(logical * ratio + 1e-9));
}

// The band from `near` to `far` pixels away from the centre, `halfWidth`
// pixels to each side of the centre line, on all four sides.
void FillArms(Image& image, int centre, int near, int far, int halfWidth, std::uint32_t pixel) {
    const int first = centre - halfWidth;
    const int end = centre + halfWidth + 1;
    image.FillRect(centre + near, first, centre + far + 1, end, pixel);
    image.FillRect(centre - far, first, centre - near + 1, end, pixel);
    image.FillRect(first, centre + near, end, centre + far + 1, pixel);
    image.FillRect(first, centre - far, end, centre - near + 1, pixel);
}
} // namespace

DragCrossShape DragCrossShape::At(double ratio) {
    const double r = ratio >= 1 ? ratio : 1;
    DragCrossShape shape;
    shape.side = int(std::ceil(kSide * r - 1e-9));
    shape.centre = DevicePixelsDown(kHotSpot, r);
    // The fewest device pixels to each side of the centre one that make the
    // clear square at least its logical side.
    shape.clearRadius = int(std::ceil((kClearSide * r - 1) / 2 - 1e-9));
    shape.armHalfWidth = DevicePixelsDown(0.5, r);
    shape.rim = DevicePixelsDown(1, r);
    shape.reach = DevicePixelsDown(kReach, r);
    return shape;
}

Image DrawDragCross(const DragCrossShape& shape) {
    Image cross(shape.side, shape.side, 0);
    const int near = shape.clearRadius + 1;
    FillArms(cross, shape.centre, near, shape.reach + shape.rim, shape.armHalfWidth + shape.rim,
             kDragCrossRim);
    FillArms(cross, shape.centre, near + shape.rim, shape.reach, shape.armHalfWidth, kDragCrossArm);
    return cross;
}
