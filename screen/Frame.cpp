#include "screen/Frame.h"

#include "screen/ScreenClip.h"

namespace {

// Byte offsets of red, green and blue within a pixel.
struct ChannelBytes {
    int red;
    int green;
    int blue;
};

constexpr ChannelBytes BytesOf(PixelOrder order) {
    switch (order) {
    case PixelOrder::BGRx:
        return {2, 1, 0};
    case PixelOrder::RGBx:
        return {0, 1, 2};
    case PixelOrder::xRGB:
        return {1, 2, 3};
    case PixelOrder::xBGR:
        return {3, 2, 1};
    }
    return {2, 1, 0};
}

std::uint32_t ImagePixelOf(const std::uint8_t* pixel, ChannelBytes at) {
    return 0xFF000000u | (std::uint32_t(pixel[at.red]) << 16) |
           (std::uint32_t(pixel[at.green]) << 8) | std::uint32_t(pixel[at.blue]);
}

} // namespace

std::uint32_t Frame::Pixel(int x, int y) const {
    std::uint32_t pixel = 0;
    CopyRow(x, y, 1, &pixel);
    return pixel;
}

void Frame::CopyRow(int x, int y, int count, std::uint32_t* to) const {
    const ChannelBytes at = BytesOf(order);
    const std::size_t first =
        std::size_t(y - rect.top) * std::size_t(rect.width) + std::size_t(x - rect.left);
    const std::uint8_t* from = bytes.data() + first * 4;
    for (int i = 0; i < count; ++i, from += 4)
        to[i] = ImagePixelOf(from, at);
}

void Frame::Reshape(DesktopRect newRect, PixelOrder newOrder) {
    rect = newRect;
    order = newOrder;
    bytes.resize(std::size_t(newRect.width) * std::size_t(newRect.height) * 4);
}

void CopyFromFrame(const Frame& frame, int left, int top, Image& image) {
    if (frame.Empty())
        return;
    const VisiblePart part = ClipToScreen(left - frame.rect.left, top - frame.rect.top,
                                          image.Width(), image.Height(), frame.rect.width,
                                          frame.rect.height);
    for (int row = 0; row < part.height; ++row)
        frame.CopyRow(frame.rect.left + part.screenLeft, frame.rect.top + part.screenTop + row,
                      part.width, image.Row(part.imageTop + row) + part.imageLeft);
}

ScreenPoint ScreenPointOf(const OutputLayout& output, int x, int y) {
    return {output.logical.left + x, output.logical.top + y};
}

OutputPixel OnOutput(const OutputLayout& output, int index, ScreenPoint point) {
    return {index, point.x - output.logical.left, point.y - output.logical.top};
}
