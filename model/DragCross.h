#pragma once
#include "model/Image.h"

#include <cstdint>

// The pointer of a sampling drag: a cross whose middle is clear, so that the
// pixel under the pointer and a ring of its neighbours stay in sight, and a
// compositor that paints the pointer into the screen (a software cursor)
// never paints over the pixel that is sampled. Dark arms in a light rim
// show on any background. Everything is in device pixels at a ratio of
// device pixels per logical pixel, so the picture is sharp at every ratio.

// The picture's pixels are 0xAARRGGBB; clear ones are 0.
inline constexpr std::uint32_t kDragCrossArm = 0xFF000000u;
inline constexpr std::uint32_t kDragCrossRim = 0xFFFFFFFFu;

struct DragCrossShape {
    // The square picture's side.
    int side = 0;
    // Column and row of the hot spot, the pixel that is sampled.
    int centre = 0;
    // Every pixel this close to the centre across and down is clear.
    int clearRadius = 0;
    // The dark arms are 2 * armHalfWidth + 1 pixels thick.
    int armHalfWidth = 0;
    // The light rim around each arm, ends included.
    int rim = 0;
    // How far from the centre each dark arm ends.
    int reach = 0;

    // A ratio below 1 is taken as 1.
    static DragCrossShape At(double ratio);
};

Image DrawDragCross(const DragCrossShape& shape);
