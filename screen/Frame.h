#pragma once
// What the sources that read a compositor's frames share: the frame, and
// how their screen pixels are numbered. Plain C++.
#include "model/Image.h"
#include "screen/OutputMapping.h"
#include "screen/ScreenSource.h"

#include <cstdint>
#include <vector>

// The byte order of a frame's 32-bit pixels in memory; the fourth byte is
// unused.
enum class PixelOrder : std::uint8_t { BGRx, RGBx, xRGB, xBGR };

// Pixels of a rectangle of one output, copied out of a capture's buffer.
struct Frame {
    int output = -1;
    // Where the pixels lie on the output, in its physical pixels.
    DesktopRect rect;
    PixelOrder order = PixelOrder::BGRx;
    // Rows of rect.width * 4 bytes, without padding.
    std::vector<std::uint8_t> bytes;
    // Frames that show the screen later have higher serials; 0 while there
    // are no pixels.
    std::uint64_t serial = 0;

    bool Empty() const { return rect.width <= 0 || rect.height <= 0 || serial == 0; }
    bool Holds(int x, int y) const { return !Empty() && rect.Contains(x, y); }
    // The pixel at (x, y) of the output as 0xFFRRGGBB; the frame must hold it.
    std::uint32_t Pixel(int x, int y) const;
    // `count` pixels of the output's row y from column x on, as 0xFFRRGGBB.
    void CopyRow(int x, int y, int count, std::uint32_t* to) const;
    // Makes room for pixels of that rectangle and order; they are left to
    // the writer.
    void Reshape(DesktopRect newRect, PixelOrder newOrder);
};

// Copies what the frame holds of the image's rectangle, whose top-left
// pixel is (left, top) of the frame's output; the rest of the image stays.
void CopyFromFrame(const Frame& frame, int left, int top, Image& image);

// The frame sources number screen pixels per output: an output's top-left
// physical pixel carries the output's logical position, and the pixels right
// and down of it follow physically. So a pixel's number depends on the
// output it is taken to lie on.
ScreenPoint ScreenPointOf(const OutputLayout& output, int x, int y);
// The output's own pixel of a screen pixel numbered on that output.
OutputPixel OnOutput(const OutputLayout& output, int index, ScreenPoint point);
