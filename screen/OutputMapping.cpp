/*
 * Converts between the logical desktop and the physical pixels of its outputs. One direction takes
 * a logical position, or the pixel rectangle of a neighbouring output, to pixels in floating point
 * and clamps the result to the output. The other picks a whole logical region that covers given
 * pixels, in 64-bit integer fractions, and turns its corner back into pixels. No state is kept
 * between calls.
 */
#include "screen/OutputMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // Division truncates towards zero, so an inexact quotient of mixed signs is one too high: -7 /
    // 2 gives -3, corrected to -4.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// A compositor's logical size is the physical one divided by the scale and
// truncated; some round instead, so either is accepted.
bool Fits(int pixels, int logical, OutputScale scale) {
    const double exact = double(pixels) * scale.denominator / scale.numerator;
    return std::floor(exact) == logical || std::round(exact) == logical;
}

} // namespace

DesktopRect Intersection(DesktopRect a, DesktopRect b) {
    const int left = std::max(a.left, b.left);
    const int top = std::max(a.top, b.top);
    const int right = std::min(a.Right(), b.Right());
    const int bottom = std::min(a.Bottom(), b.Bottom());
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

OutputScale ScaleOfOutput(int pixelWidth, int pixelHeight, int logicalWidth, int logicalHeight) {
    if (logicalWidth <= 0 || logicalHeight <= 0 || pixelWidth <= 0 || pixelHeight <= 0)
        return {};
    const double ratio = double(pixelWidth) / logicalWidth;
    // Smaller denominators come first, so 2560x1440 shown as 1707x960 skips 1/1 and stops at 3/2:
    // 1706.67 rounds to 1707, and 960 is exact.
    for (int denominator = 1; denominator <= 120; ++denominator) {
        const int numerator = int(std::lround(ratio * denominator));
        // A ratio under one half rounds to 0 at denominator 1, and Fits divides by the numerator.
        const OutputScale scale{std::max(numerator, 1), denominator};
        if (Fits(pixelWidth, logicalWidth, scale) && Fits(pixelHeight, logicalHeight, scale))
            return scale;
    }
    return {pixelWidth, logicalWidth};
}

std::optional<OutputPixel> OutputPixelAt(const std::vector<OutputLayout>& outputs,
                                         LogicalPoint at) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputLayout& output = outputs[i];
        const double dx = at.x - output.logical.left;
        const double dy = at.y - output.logical.top;
        // The far edges are excluded, so a position on a shared border belongs to the neighbour;
        // where outputs overlap, the first in the list wins.
        if (dx < 0 || dy < 0 || dx >= output.logical.width || dy >= output.logical.height)
            continue;
        // A logical width that was rounded up reaches past the last pixel: 1706.9 at 1.5 floors to
        // 2560 on an output 2560 pixels wide, and is held at 2559.
        const int x = std::min(int(std::floor(dx * output.scale.Value())), output.pixelWidth - 1);
        const int y = std::min(int(std::floor(dy * output.ScaleY())), output.pixelHeight - 1);
        return OutputPixel{int(i), x, y};
    }
    return std::nullopt;
}

// A neighbour's part takes a pixel more on each side, as the mapping of
// pixel centres across scales may land just beyond its rounded ends.
DesktopRect PixelsReached(const OutputLayout& from, DesktopRect pixels, const OutputLayout& to) {
    if (from.logical == to.logical)
        return Intersection(pixels, {0, 0, from.pixelWidth, from.pixelHeight});
    const double left = from.logical.left + pixels.left / from.scale.Value();
    const double top = from.logical.top + pixels.top / from.ScaleY();
    const double right = from.logical.left + pixels.Right() / from.scale.Value();
    const double bottom = from.logical.top + pixels.Bottom() / from.ScaleY();
    const auto span = [](double start, double end, int origin, int length, double scale,
                         int pixelLength) {
        const double first = std::max(start, double(origin));
        const double last = std::min(end, double(origin + length));
        if (last <= first)
            return std::pair<int, int>(0, 0);
        // With `to` starting at 1920 at scale 2, a span from 1800 to 2057 is cut to 1920..2057 and
        // gives pixels 0 to 275, the extra pixel included at the end only.
        const int from = std::max(int(std::floor((first - origin) * scale)) - 1, 0);
        const int to = std::min(int(std::ceil((last - origin) * scale)) + 1, pixelLength);
        return std::pair<int, int>(from, to);
    };
    const auto [x0, x1] =
        span(left, right, to.logical.left, to.logical.width, to.scale.Value(), to.pixelWidth);
    const auto [y0, y1] =
        span(top, bottom, to.logical.top, to.logical.height, to.ScaleY(), to.pixelHeight);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

int PhysicalOf(const OutputLayout& output, int logical) {
    return int(FloorDiv(std::int64_t(logical) * output.scale.numerator, output.scale.denominator));
}

DesktopRect LogicalRegionCovering(const OutputLayout& output, DesktopRect pixels) {
    const std::int64_t num = output.scale.numerator;
    const std::int64_t den = output.scale.denominator;
    const std::int64_t left = std::max(pixels.left, 0);
    const std::int64_t top = std::max(pixels.top, 0);
    const std::int64_t right = std::min(pixels.Right(), output.pixelWidth);
    const std::int64_t bottom = std::min(pixels.Bottom(), output.pixelHeight);
    if (right <= left || bottom <= top)
        return {};
    // Logical corners rounded outwards, the top-left one down to a multiple
    // of the denominator, where the physical position is whole.
    const auto start = [&](std::int64_t physical) {
        // At 3/2, pixel 101 floors to logical 67, then to 66, which lies exactly on pixel 99.
        return FloorDiv(FloorDiv(physical * den, num), den) * den;
    };
    const auto end = [&](std::int64_t physical, int limit) {
        // Rounding up may pass a truncated logical size: pixel 2560 at 3/2 gives 1707, cut to a
        // limit of 1706.
        return std::min<std::int64_t>(CeilDiv(physical * den, num), limit);
    };
    const std::int64_t x0 = start(left);
    const std::int64_t y0 = start(top);
    const std::int64_t x1 = end(right, output.logical.width);
    const std::int64_t y1 = end(bottom, output.logical.height);
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}
