/*
 * Sizes the raster and fills clipped rectangles in it.
 */
#include "Image.h"

#include <algorithm>

Image::Image(int width, int height, std::uint32_t fill) { Resize(width, height, fill); }

// Old pixels are all overwritten, and a negative side counts as 0.
void Image::Resize(int width, int height, std::uint32_t fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(std::size_t(width_) * std::size_t(height_), fill);
}

void Image::FillRect(int left, int top, int right, int bottom, std::uint32_t pixel) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    // Clipping can leave right below left; the max then makes the span empty instead of reversed.
    for (int y = top; y < bottom; ++y)
        std::fill(Row(y) + left, Row(y) + std::max(left, right), pixel);
}
