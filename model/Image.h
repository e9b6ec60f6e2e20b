#pragma once
#include "Colour.h"

#include <cstdint>
#include <vector>

// A plain 32-bit raster (pixels 0xFFRRGGBB, rows top to bottom). Copies are
// deep, so two images never share pixels.
class Image {
public:
    Image() = default;
    Image(int width, int height, std::uint32_t fill = 0xFF000000u);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    void Resize(int width, int height, std::uint32_t fill = 0xFF000000u);

    std::uint32_t Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
    void SetPixel(int x, int y, std::uint32_t pixel) { pixels_[Index(x, y)] = pixel; }

    std::uint32_t* Row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    const std::uint32_t* Row(int y) const {
        return pixels_.data() + std::size_t(y) * std::size_t(width_);
    }
    const std::uint32_t* Data() const { return pixels_.data(); }

    // Fills [left, right) x [top, bottom), clipped to the image; an empty
    // rectangle fills nothing.
    void FillRect(int left, int top, int right, int bottom, std::uint32_t pixel);
    void Fill(std::uint32_t pixel) { FillRect(0, 0, width_, height_, pixel); }

    bool operator==(const Image& other) const {
        return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
    }

private:
    std::size_t Index(int x, int y) const {
        return std::size_t(y) * std::size_t(width_) + std::size_t(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};
