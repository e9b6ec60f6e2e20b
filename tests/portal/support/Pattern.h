#pragma once
#include <cstdint>

// Every pixel of a test monitor has a colour of its own, 0xRRGGBB: red and
// green count x, green and blue count y, and `monitor` moves y past the
// other monitors' rows. Red stays below 0x80 on monitors up to 2048 wide.
inline std::uint32_t MonitorPattern(int x, int y, int monitor = 0) {
    const int row = y + monitor * 2048;
    return std::uint32_t(x & 0xFFF) << 12 | std::uint32_t(row & 0xFFF);
}
