#pragma once
// What the sources that read a compositor's frames share: the frame, and
// how their screen pixels are numbered. Plain C++.
#include "model/Image.h"
#include "screen/OutputMapping.h"
#include "screen/ScreenSource.h"

#include <cstdint>
#include <utility>
#include <vector>

// How a frame's 32-bit pixels hold their colours. The first four name the
// bytes in memory, the fourth one unused. The others, as PipeWire names
// them, name the 10-bit channels of a little-endian 32-bit word from its
// high bits down, two bits unused: xRGB210LE is wl_shm's XRGB2101010.
enum class PixelOrder : std::uint8_t {
    BGRx,
    RGBx,
    xRGB,
    xBGR,
    xRGB210LE,
    xBGR210LE,
    RGBx102LE,
    BGRx102LE,
};

// How an output's buffers are turned and mirrored to show the desktop; the
// values and their order are those of wl_output's transform and of a
// PipeWire stream's video transform.
enum class OutputTransform : std::uint8_t {
    Normal,
    Turned90,
    Turned180,
    Turned270,
    Flipped,
    Flipped90,
    Flipped180,
    Flipped270,
};

// Pixels of a whole output that a frame reads where a capture received them,
// in a buffer as the producer lays it out: `transform` turns it to show the
// desktop. That the memory stays there, unwritten, while a frame shows it is
// the capture's to ensure.
struct BufferPixels {
    const std::uint8_t* data = nullptr;
    int stride = 0;
    OutputTransform transform = OutputTransform::Normal;
    // The capture's number of the buffer; 0 for none.
    std::uint64_t buffer = 0;
};

// Pixels of a rectangle of one output: copied out of a capture's buffer into
// `bytes`, or read in place from `inBuffer`.
struct Frame {
    int output = -1;
    // Where the pixels lie on the output, in its physical pixels.
    DesktopRect rect;
    PixelOrder order = PixelOrder::BGRx;
    // Rows of rect.width * 4 bytes, without padding, while `inBuffer` holds
    // no buffer.
    std::vector<std::uint8_t> bytes;
    BufferPixels inBuffer;
    // Frames that show the screen later have higher serials; 0 while there
    // are no pixels.
    std::uint64_t serial = 0;

    bool Empty() const { return rect.Empty() || serial == 0; }
    bool Holds(int x, int y) const { return !Empty() && rect.Contains(x, y); }
    // The pixel at (x, y) of the output as 0xFFRRGGBB, each channel's 8
    // high bits; the frame must hold it.
    std::uint32_t Pixel(int x, int y) const;
    // `count` pixels of the output's row y from column x on, as 0xFFRRGGBB.
    void CopyRow(int x, int y, int count, std::uint32_t* to) const;
    // Makes room for pixels of that rectangle and order; they are left to
    // the writer.
    void Reshape(DesktopRect newRect, PixelOrder newOrder);
    // Makes the frame show the whole of an output, `width` x `height`
    // physical pixels as the desktop shows it, from a buffer in place.
    void ShowInPlace(BufferPixels pixels, int width, int height, PixelOrder newOrder);
};

// The size of an output's buffer for an output that shows `width` x
// `height` physical pixels.
DesktopRect BufferSizeOf(OutputTransform transform, int width, int height);
// The part of such an output's buffer that shows the output's rectangle
// `rect`.
DesktopRect BufferBoxOf(OutputTransform transform, int width, int height, DesktopRect rect);
// Where the pixel at (x, y) of such an output lies in its buffer.
std::pair<int, int> BufferPixelOf(OutputTransform transform, int width, int height, int x, int y);

// A capture's copy of part of an output's buffer.
struct CapturedBuffer {
    const std::uint8_t* data = nullptr;
    int stride = 0;
    PixelOrder order = PixelOrder::BGRx;
    // The part of the output's buffer that `data` holds, in buffer pixels.
    DesktopRect box;
    // Rows stored bottom row first.
    bool yInverted = false;
};

// Makes `frame` the pixels of `rect` of an output (physical pixels as the
// desktop shows the output, `width` x `height` of them) that the buffer
// holds, turned the way the desktop shows them.
void ExtractFrame(const CapturedBuffer& buffer, OutputTransform transform, int width, int height,
                  DesktopRect rect, Frame& frame);

// Copies what the frame holds of the image's rectangle, whose top-left
// pixel is (left, top) of the frame's output; the rest of the image stays.
void CopyFromFrame(const Frame& frame, int left, int top, Image& image);

// Fills `image` from the newest frames of a desktop's outputs (`frames`, one
// per output, empty where there is none). The image's pixels lie on the
// pixel grid of output `home`, its top-left one at (left, top) of that
// output: on the home output they are its own pixels; beyond its edges each
// shows the pixel of whichever output holds the logical position of its
// centre, taken there at that output's scale. Pixels that no frame holds
// keep what the image had.
void ComposeFromFrames(const std::vector<OutputLayout>& outputs, const std::vector<Frame>& frames,
                       int home, int left, int top, Image& image);

// The frame sources number screen pixels per output: an output's top-left
// physical pixel carries the output's logical position, and the pixels right
// and down of it follow physically. So a pixel's number depends on the
// output it is taken to lie on.
ScreenPoint ScreenPointOf(const OutputLayout& output, int x, int y);
// The output's own pixel of a screen pixel numbered on that output.
OutputPixel OnOutput(const OutputLayout& output, int index, ScreenPoint point);
