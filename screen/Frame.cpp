/*
 * Turns captured pixels of an output into 0xFFRRGGBB image pixels, whatever their channel order
 * and however the output is turned. A Frame either owns packed rows, sized by Reshape and filled
 * by ExtractFrame, or reads a whole output in place after ShowInPlace; CopyRow hides the
 * difference from the readers. Stored pixels keep their own order and are converted only when
 * read. BufferPixelOf is the one mapping from output to buffer coordinates, and the box functions
 * and both ways of reading rest on it. ComposeFromFrames builds an image from the home output's
 * frame first, then from its neighbours' frames.
 */
#include "screen/Frame.h"

#include "screen/ScreenClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Where the 8 high bits of red, green and blue begin in a pixel read as a
// little-endian 32-bit word.
struct ChannelShifts {
    int red;
    int green;
    int blue;
};

// A 10-bit channel from bit n up keeps its 8 high bits from bit n + 2, as
// the X11 source keeps them of a screen of depth 30.
constexpr ChannelShifts ShiftsOf(PixelOrder order) {
    switch (order) {
    case PixelOrder::BGRx:
        return {16, 8, 0};
    case PixelOrder::RGBx:
        return {0, 8, 16};
    case PixelOrder::xRGB:
        return {8, 16, 24};
    case PixelOrder::xBGR:
        return {24, 16, 8};
    case PixelOrder::xRGB210LE:
        return {22, 12, 2};
    case PixelOrder::xBGR210LE:
        return {2, 12, 22};
    case PixelOrder::RGBx102LE:
        return {24, 14, 4};
    case PixelOrder::BGRx102LE:
        return {4, 14, 24};
    }
    return {16, 8, 0};
}

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters.
// Each byte is widened before its shift, as a byte of 128 or more moved up by 24 would not fit a
// signed int.
std::uint32_t LittleEndianWord(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// For xRGB210LE the word 0x3FF00000 is full red: shifted right by 22 it gives 0xFF, the other two
// channels give 0, and the result is 0xFFFF0000.
std::uint32_t ImagePixelOf(std::uint32_t word, ChannelShifts at) {
    return 0xFF000000u | ((word >> at.red) & 0xFFu) << 16 | ((word >> at.green) & 0xFFu) << 8 |
           ((word >> at.blue) & 0xFFu);
}

} // namespace

std::uint32_t Frame::Pixel(int x, int y) const {
    std::uint32_t pixel = 0;
    CopyRow(x, y, 1, &pixel);
    return pixel;
}

// A turned buffer's row of the output is one of its columns, or a row read
// backwards: each pixel is found on its own.
void Frame::CopyRow(int x, int y, int count, std::uint32_t* to) const {
    const ChannelShifts at = ShiftsOf(order);
    const BufferPixels& held = inBuffer;
    // The rectangle's size can serve as the output's size because ShowInPlace sets it to the whole
    // output.
    if (held.data && held.transform != OutputTransform::Normal) {
        for (int i = 0; i < count; ++i) {
            const auto [bx, by] = BufferPixelOf(held.transform, rect.width, rect.height, x + i, y);
            to[i] = ImagePixelOf(LittleEndianWord(held.data +
                                                  std::size_t(by) * std::size_t(held.stride) +
                                                  std::size_t(bx) * 4),
                                 at);
        }
        return;
    }
    // A buffer read in place starts at the output's pixel (0, 0), while copied bytes start at the
    // rectangle's corner, which is therefore subtracted.
    const std::uint8_t* from =
        held.data ? held.data + std::size_t(y) * std::size_t(held.stride) + std::size_t(x) * 4
                  : bytes.data() + (std::size_t(y - rect.top) * std::size_t(rect.width) +
                                    std::size_t(x - rect.left)) *
                                       4;
    for (int i = 0; i < count; ++i, from += 4)
        to[i] = ImagePixelOf(LittleEndianWord(from), at);
}

void Frame::Reshape(DesktopRect newRect, PixelOrder newOrder) {
    rect = newRect;
    order = newOrder;
    // Must be cleared, or CopyRow would go on reading the earlier buffer instead of the bytes. The
    // serial and output number are left as they were.
    inBuffer = {};
    bytes.resize(std::size_t(newRect.width) * std::size_t(newRect.height) * 4);
}

void Frame::ShowInPlace(BufferPixels pixels, int width, int height, PixelOrder newOrder) {
    rect = {0, 0, width, height};
    order = newOrder;
    inBuffer = std::move(pixels);
    bytes = {};
}

DesktopRect BufferSizeOf(OutputTransform transform, int width, int height) {
    // The quarter turns, flipped or not, are the odd values of the enum, so this depends on its
    // order. An output of 1920 x 1080 turned by 90 degrees has a buffer of 1080 x 1920.
    const bool turned = int(transform) % 2 == 1;
    return {0, 0, turned ? height : width, turned ? width : height};
}

// Turns and mirrors keep rectangles, so two opposite corners span the box.
DesktopRect BufferBoxOf(OutputTransform transform, int width, int height, DesktopRect rect) {
    if (rect.Empty())
        return {};
    const auto [x0, y0] = BufferPixelOf(transform, width, height, rect.left, rect.top);
    // Right and bottom are exclusive, hence the last pixel is one less. With Turned90 on 1920 x
    // 1080, the rectangle 100 x 50 at (0, 0) has corners (0, 1919) and (49, 1820), which gives the
    // box 50 x 100 at (0, 1820).
    const auto [x1, y1] =
        BufferPixelOf(transform, width, height, rect.Right() - 1, rect.Bottom() - 1);
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

// Turning by 90 degrees takes the output's left column to the buffer's
// bottom row; flipping mirrors the buffer's columns before it is turned.
std::pair<int, int> BufferPixelOf(OutputTransform transform, int width, int height, int x, int y) {
    switch (transform) {
    case OutputTransform::Normal:
        return {x, y};
    case OutputTransform::Turned90:
        return {y, width - 1 - x};
    case OutputTransform::Turned180:
        return {width - 1 - x, height - 1 - y};
    case OutputTransform::Turned270:
        return {height - 1 - y, x};
    case OutputTransform::Flipped:
        return {width - 1 - x, y};
    case OutputTransform::Flipped90:
        return {y, x};
    case OutputTransform::Flipped180:
        return {x, height - 1 - y};
    case OutputTransform::Flipped270:
        return {height - 1 - y, width - 1 - x};
    }
    return {x, y};
}

namespace {

// Undoing a turn by 90 degrees is a turn by 270; flips and the half turn
// undo themselves.
OutputTransform Inverse(OutputTransform transform) {
    switch (transform) {
    case OutputTransform::Turned90:
        return OutputTransform::Turned270;
    case OutputTransform::Turned270:
        return OutputTransform::Turned90;
    default:
        return transform;
    }
}

// The output rectangle whose pixels lie in the buffer's box.
DesktopRect OutputRectOfBox(OutputTransform transform, int width, int height, DesktopRect box) {
    // The inverse runs from buffer to output, so it needs the buffer's size, with the sides
    // swapped for a quarter turn.
    const DesktopRect buffer = BufferSizeOf(transform, width, height);
    return BufferBoxOf(Inverse(transform), buffer.width, buffer.height, box);
}

// Takes y in rows of the whole buffer and returns the start of the stored row, which is the pixel
// at box.left; callers subtract that column themselves. In an inverted box of 100 rows, the last
// row is stored as row 0.
const std::uint8_t* BufferRow(const CapturedBuffer& buffer, int y) {
    const int row = y - buffer.box.top;
    const int stored = buffer.yInverted ? buffer.box.height - 1 - row : row;
    return buffer.data + std::size_t(stored) * std::size_t(buffer.stride);
}

} // namespace

void ExtractFrame(const CapturedBuffer& buffer, OutputTransform transform, int width, int height,
                  DesktopRect rect, Frame& frame) {
    // Clipping to what the box shows keeps every read below inside the captured data.
    frame.Reshape(Intersection(rect, OutputRectOfBox(transform, width, height, buffer.box)),
                  buffer.order);
    const DesktopRect& part = frame.rect;
    const std::size_t rowBytes = std::size_t(part.width) * 4;
    for (int y = part.top; y < part.Bottom(); ++y) {
        std::uint8_t* to = frame.bytes.data() + std::size_t(y - part.top) * rowBytes;
        // Only an unturned output has its rows contiguous in the buffer; otherwise each pixel is
        // looked up on its own.
        if (transform == OutputTransform::Normal) {
            std::memcpy(to, BufferRow(buffer, y) + std::size_t(part.left - buffer.box.left) * 4,
                        rowBytes);
            continue;
        }
        for (int x = part.left; x < part.Right(); ++x, to += 4) {
            const auto [bx, by] = BufferPixelOf(transform, width, height, x, y);
            std::memcpy(to, BufferRow(buffer, by) + std::size_t(bx - buffer.box.left) * 4, 4);
        }
    }
}

void CopyFromFrame(const Frame& frame, int left, int top, Image& image) {
    if (frame.Empty())
        return;
    // The frame plays the screen's part in the clipping, so positions are made relative to its
    // corner here and moved back for CopyRow.
    const VisiblePart part =
        ClipToScreen(left - frame.rect.left, top - frame.rect.top, image.Width(), image.Height(),
                     frame.rect.width, frame.rect.height);
    for (int row = 0; row < part.height; ++row)
        frame.CopyRow(frame.rect.left + part.screenLeft, frame.rect.top + part.screenTop + row,
                      part.width, image.Row(part.imageTop + row) + part.imageLeft);
}

void ComposeFromFrames(const std::vector<OutputLayout>& outputs, const std::vector<Frame>& frames,
                       int home, int left, int top, Image& image) {
    const OutputLayout& own = outputs[std::size_t(home)];
    CopyFromFrame(frames[std::size_t(home)], left, top, image);
    const DesktopRect ownPixels{0, 0, own.pixelWidth, own.pixelHeight};
    const DesktopRect imagePixels{left, top, image.Width(), image.Height()};
    // An image wholly within the home output needs no other frame, which spares the search per
    // pixel.
    if (Intersection(imagePixels, ownPixels) == imagePixels)
        return;
    for (int row = 0; row < image.Height(); ++row) {
        const int y = top + row;
        for (int column = 0; column < image.Width(); ++column) {
            const int x = left + column;
            if (ownPixels.Contains(x, y))
                continue;
            // Beyond the edge the home output's scale still applies: at scale 2 with its logical
            // left at 0, x = 3840 has its centre at 1920.25, inside a neighbour that begins at
            // 1920.
            const LogicalPoint centre{own.logical.left + (x + 0.5) / own.scale.Value(),
                                      own.logical.top + (y + 0.5) / own.ScaleY()};
            const std::optional<OutputPixel> pixel = OutputPixelAt(outputs, centre);
            if (!pixel || pixel->output == home)
                continue;
            const Frame& frame = frames[std::size_t(pixel->output)];
            // A frame may cover only part of its output, and Pixel requires that it holds the
            // position.
            if (frame.Holds(pixel->x, pixel->y))
                image.SetPixel(column, row, frame.Pixel(pixel->x, pixel->y));
        }
    }
}

// The scale is left out on purpose: on an output at logical 1920, pixel 80 is numbered 2000, and
// so is pixel 2000 of an output at 0. OnOutput undoes this only when given the same output.
ScreenPoint ScreenPointOf(const OutputLayout& output, int x, int y) {
    return {output.logical.left + x, output.logical.top + y};
}

OutputPixel OnOutput(const OutputLayout& output, int index, ScreenPoint point) {
    return {index, point.x - output.logical.left, point.y - output.logical.top};
}
