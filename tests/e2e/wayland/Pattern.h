#pragma once
#include <cstdint>

// A different colour at every pixel of the test pattern, so a pick or a
// capture one pixel off shows: red follows x, green follows y, blue mixes both.
inline std::uint32_t PatternPixel(int x, int y) {
    return 0xFF000000u | std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 |
           std::uint32_t((x * 3 + y * 5) & 0xFF);
}
