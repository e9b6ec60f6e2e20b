#pragma once
#include <algorithm>
#include <cstdint>

// The part of a requested rectangle that lies on the screen, and where that
// part lands in the destination image.
struct VisiblePart {
    int screenLeft = 0;
    int screenTop = 0;
    int imageLeft = 0;
    int imageTop = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    bool operator==(const VisiblePart& o) const {
        return screenLeft == o.screenLeft && screenTop == o.screenTop && imageLeft == o.imageLeft &&
               imageTop == o.imageTop && width == o.width && height == o.height;
    }
};

// Clips the width x height rectangle at (left, top) to a screen of
// screenWidth x screenHeight whose top-left pixel is (0, 0). Computed in 64
// bits so that rectangles near the ends of the int range cannot overflow.
inline VisiblePart ClipToScreen(int left, int top, int width, int height, int screenWidth,
                                int screenHeight) {
    const std::int64_t right = std::int64_t(left) + std::max(width, 0);
    const std::int64_t bottom = std::int64_t(top) + std::max(height, 0);
    const std::int64_t visibleLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t visibleTop = std::max<std::int64_t>(top, 0);
    const std::int64_t visibleRight = std::min<std::int64_t>(right, screenWidth);
    const std::int64_t visibleBottom = std::min<std::int64_t>(bottom, screenHeight);
    if (visibleRight <= visibleLeft || visibleBottom <= visibleTop)
        return {};
    VisiblePart part;
    part.screenLeft = int(visibleLeft);
    part.screenTop = int(visibleTop);
    part.imageLeft = int(visibleLeft - left);
    part.imageTop = int(visibleTop - top);
    part.width = int(visibleRight - visibleLeft);
    part.height = int(visibleBottom - visibleTop);
    return part;
}
