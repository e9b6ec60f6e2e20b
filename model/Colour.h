#pragma once
#include <cstdint>

// A colour value 0x00BBGGRR: red in the low byte. The top byte is normally 0,
// but a slot keeps whatever value it receives; notations use the low 24 bits.
using TColor = std::uint32_t;

constexpr TColor clWhite = 0xFFFFFF;

struct ColourComponents {
    int red;
    int green;
    int blue;
};

constexpr ColourComponents SplitColour(TColor colour) {
    return {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>((colour >> 16) & 0xFF)};
}

// Image pixels are 0xFFRRGGBB (the layout of a 32-bit RGB raster), so an
// image can be shown without conversion.
constexpr std::uint32_t PixelFromColour(TColor colour) {
    const auto c = SplitColour(colour);
    return 0xFF000000u | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) |
           std::uint32_t(c.blue);
}

constexpr TColor ColourFromPixel(std::uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}
