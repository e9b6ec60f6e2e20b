/*
 * Scales each global coordinate about its screen's corner: with origin 1920 and ratio 1.5, 1930
 * becomes pixel 1935.
 */
#include "screen/ScreenSource.h"

#include <cmath>

ScreenPoint PhysicalPixelOf(const PointerEvent& event) {
    constexpr double bias = 1.0 / 512;
    const auto physical = [&](double global, double origin) {
        return int(std::floor(origin + (global - origin) * event.ratio + bias));
    };
    return {physical(event.globalX, event.screenLeft), physical(event.globalY, event.screenTop)};
}
