#include "screen/Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kWidth = 5;
constexpr int kHeight = 3;

std::uint32_t OutputValue(int x, int y) {
    return 0xFF000000u | std::uint32_t(x * 16 + y);
}

// An output's whole buffer, each output pixel stored where the transform
// puts it, rows top first or bottom first.
std::vector<std::uint8_t> BufferOf(OutputTransform transform, bool yInverted) {
    const DesktopRect size = BufferSizeOf(transform, kWidth, kHeight);
    std::vector<std::uint8_t> bytes(std::size_t(size.width * size.height) * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            auto [bx, by] = BufferPixelOf(transform, kWidth, kHeight, x, y);
            if (yInverted)
                by = size.height - 1 - by;
            const std::uint32_t value = OutputValue(x, y);
            std::memcpy(bytes.data() + (std::size_t(by) * std::size_t(size.width) + bx) * 4, &value,
                        4);
        }
    return bytes;
}

const OutputTransform kTransforms[] = {
    OutputTransform::Normal,     OutputTransform::Turned90,   OutputTransform::Turned180,
    OutputTransform::Turned270,  OutputTransform::Flipped,    OutputTransform::Flipped90,
    OutputTransform::Flipped180, OutputTransform::Flipped270,
};

TEST(FrameTest, ABufferOfEveryTransformIsTurnedBackToTheOutputsPixels) {
    for (const OutputTransform transform : kTransforms)
        for (const bool yInverted : {false, true}) {
            const DesktopRect size = BufferSizeOf(transform, kWidth, kHeight);
            const std::vector<std::uint8_t> bytes = BufferOf(transform, yInverted);
            Frame frame;
            ExtractFrame({bytes.data(), size.width * 4, PixelOrder::BGRx, size, yInverted},
                         transform, kWidth, kHeight, {0, 0, kWidth, kHeight}, frame);
            ASSERT_EQ(frame.rect, (DesktopRect{0, 0, kWidth, kHeight}));
            frame.serial = 1;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    EXPECT_EQ(frame.Pixel(x, y), OutputValue(x, y))
                        << int(transform) << (yInverted ? " inverted " : " ") << x << "," << y;
        }
}

// Read in place, through a stride with padding, every row and every pixel
// is the output's own, as a copy of the same buffer shows it.
TEST(FrameTest, ABufferReadInPlaceShowsTheOutputAsItsCopyDoes) {
    constexpr int kPadding = 3;
    for (const OutputTransform transform : kTransforms) {
        const DesktopRect size = BufferSizeOf(transform, kWidth, kHeight);
        const std::vector<std::uint8_t> tight = BufferOf(transform, false);
        const int stride = (size.width + kPadding) * 4;
        std::vector<std::uint8_t> padded(std::size_t(stride * size.height), 0xAB);
        for (int row = 0; row < size.height; ++row)
            std::memcpy(padded.data() + row * stride, tight.data() + row * size.width * 4,
                        std::size_t(size.width) * 4);
        Frame copy;
        ExtractFrame({padded.data(), stride, PixelOrder::BGRx, size, false}, transform, kWidth,
                     kHeight, {0, 0, kWidth, kHeight}, copy);
        Frame inPlace;
        inPlace.ShowInPlace({padded.data(), stride, transform, 7}, kWidth, kHeight,
                            PixelOrder::BGRx);
        copy.serial = inPlace.serial = 1;
        ASSERT_EQ(inPlace.rect, copy.rect);
        for (int y = 0; y < kHeight; ++y) {
            std::uint32_t row[kWidth] = {};
            inPlace.CopyRow(0, y, kWidth, row);
            for (int x = 0; x < kWidth; ++x) {
                EXPECT_EQ(row[x], OutputValue(x, y)) << int(transform) << " " << x << "," << y;
                EXPECT_EQ(inPlace.Pixel(x, y), copy.Pixel(x, y)) << int(transform);
            }
        }
        Image around(3, 2, 0xFF000000u);
        CopyFromFrame(inPlace, kWidth - 2, kHeight - 1, around);
        EXPECT_EQ(around.Pixel(1, 0), OutputValue(kWidth - 1, kHeight - 1)) << int(transform);
        EXPECT_EQ(around.Pixel(2, 0), 0xFF000000u) << int(transform);
    }
}

// A capture of part of an output holds the part of the buffer that shows
// that part; what the frame holds is the asked-for rectangle within it.
TEST(FrameTest, APartOfATurnedBufferGivesThePartOfTheOutputItShows) {
    const DesktopRect wanted{1, 1, 3, 2};
    for (const OutputTransform transform : kTransforms) {
        const DesktopRect size = BufferSizeOf(transform, kWidth, kHeight);
        const std::vector<std::uint8_t> whole = BufferOf(transform, false);
        const auto [ax, ay] = BufferPixelOf(transform, kWidth, kHeight, wanted.left, wanted.top);
        const auto [bx, by] =
            BufferPixelOf(transform, kWidth, kHeight, wanted.Right() - 1, wanted.Bottom() - 1);
        const DesktopRect box{std::min(ax, bx), std::min(ay, by), std::abs(bx - ax) + 1,
                              std::abs(by - ay) + 1};
        std::vector<std::uint8_t> part;
        for (int y = box.top; y < box.Bottom(); ++y)
            part.insert(part.end(), whole.begin() + (y * size.width + box.left) * 4,
                        whole.begin() + (y * size.width + box.Right()) * 4);
        Frame frame;
        ExtractFrame({part.data(), box.width * 4, PixelOrder::BGRx, box, false}, transform, kWidth,
                     kHeight, {0, 0, kWidth, kHeight}, frame);
        ASSERT_EQ(frame.rect, wanted) << int(transform);
        frame.serial = 1;
        for (int y = wanted.top; y < wanted.Bottom(); ++y)
            for (int x = wanted.left; x < wanted.Right(); ++x)
                EXPECT_EQ(frame.Pixel(x, y), OutputValue(x, y))
                    << int(transform) << " " << x << "," << y;
    }
}

// Where a format puts each channel in a little-endian 32-bit word, as
// wl_shm and PipeWire define them: the lowest bit of each channel and of
// the unused bits, and how wide each channel is.
struct WordLayout {
    PixelOrder order;
    int bits;
    int red, green, blue, unused;
};

const WordLayout kLayouts[] = {
    {PixelOrder::BGRx, 8, 16, 8, 0, 24},        {PixelOrder::RGBx, 8, 0, 8, 16, 24},
    {PixelOrder::xRGB, 8, 8, 16, 24, 0},        {PixelOrder::xBGR, 8, 24, 16, 8, 0},
    {PixelOrder::xRGB210LE, 10, 20, 10, 0, 30}, {PixelOrder::xBGR210LE, 10, 0, 10, 20, 30},
    {PixelOrder::RGBx102LE, 10, 22, 12, 2, 0},  {PixelOrder::BGRx102LE, 10, 2, 12, 22, 0},
};

// Channel levels of `bits` bits, and what a frame gives of them: their 8
// high bits, whatever the low ones.
struct Levels {
    std::uint32_t red, green, blue;
};

std::vector<std::uint8_t> BytesOf(const WordLayout& layout, const std::vector<Levels>& pixels) {
    std::vector<std::uint8_t> bytes;
    const std::uint32_t unusedBits = layout.bits == 8 ? 0xA5u : 0x2u;
    for (const Levels& pixel : pixels) {
        const std::uint32_t word = pixel.red << layout.red | pixel.green << layout.green |
                                   pixel.blue << layout.blue | unusedBits << layout.unused;
        for (int byte = 0; byte < 4; ++byte)
            bytes.push_back(std::uint8_t(word >> (8 * byte)));
    }
    return bytes;
}

// Each 10-bit level's 8 high bits differ from its neighbours' and from its
// own low 8 bits; the low two bits vary, and where they are 11 a level
// rounded rather than cut would come out one higher.
TEST(FrameTest, EveryPixelOrderGivesEachChannelsEightHighBits) {
    const std::vector<Levels> tenBits = {
        {0x2CE, 0x1A5, 0x31B}, // 0xB3, 0x69, 0xC6
        {0x0D7, 0x02B, 0x147}, // 0x35, 0x0A, 0x51, the low bits 11
        {0x3FC, 0x001, 0x202}, // 0xFF, 0x00, 0x80
    };
    const std::vector<Levels> eightBits = {
        {0xB3, 0x69, 0xC6}, {0x35, 0x0A, 0x51}, {0xFF, 0x00, 0x80}};
    const std::vector<std::uint32_t> want = {0xFFB369C6u, 0xFF350A51u, 0xFFFF0080u};
    const DesktopRect box{0, 0, 3, 1};
    for (const WordLayout& layout : kLayouts) {
        const std::vector<std::uint8_t> bytes =
            BytesOf(layout, layout.bits == 8 ? eightBits : tenBits);
        // A mirrored buffer's pixels are copied one by one, the others by rows.
        for (const OutputTransform transform :
             {OutputTransform::Normal, OutputTransform::Flipped}) {
            Frame frame;
            ExtractFrame({bytes.data(), 12, layout.order, box, false}, transform, 3, 1, box, frame);
            frame.serial = 1;
            std::vector<std::uint32_t> row(3);
            frame.CopyRow(0, 0, 3, row.data());
            EXPECT_EQ(frame.Pixel(2, 0), row[2]) << int(layout.order) << " " << int(transform);
            if (transform == OutputTransform::Flipped)
                std::reverse(row.begin(), row.end());
            EXPECT_EQ(row, want) << int(layout.order) << " " << int(transform);
        }
    }
}

// The end-to-end tests' desktop: 800 x 600 at scale 1, and to its right
// 800 x 600 pixels at scale 1.5.
const std::vector<OutputLayout> kDesktop = {
    {{0, 0, 800, 600}, 800, 600, {1, 1}},
    {{800, 0, 533, 400}, 800, 600, {3, 2}},
};

TEST(PixelsReachedTest, ARegionReachesTheNeighbourWhereItCrossesTheEdge) {
    struct Case {
        int from;
        DesktopRect pixels;
        int to;
        DesktopRect want;
    };
    const Case cases[] = {
        // The output itself: the region clipped.
        {0, {700, -10, 200, 100}, 0, {700, 0, 100, 90}},
        // 100 logical pixels over the edge, 150 of the neighbour's, and one
        // more on each side.
        {0, {700, 100, 200, 100}, 1, {0, 149, 151, 152}},
        // Back from the scaled output: 60 of its pixels are 40 logical.
        {1, {-60, 0, 120, 30}, 0, {759, 0, 41, 21}},
        {0, {100, 100, 200, 100}, 1, {0, 0, 0, 0}},
        // Beneath the scaled output's 400 logical rows lies no desktop.
        {0, {700, 450, 200, 100}, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const DesktopRect got =
            PixelsReached(kDesktop[std::size_t(c.from)], c.pixels, kDesktop[std::size_t(c.to)]);
        if (c.want.width == 0)
            EXPECT_TRUE(got.width <= 0 || got.height <= 0) << c.from << "->" << c.to;
        else
            EXPECT_EQ(got, c.want) << c.from << "->" << c.to << ": " << got.left << "," << got.top
                                   << " " << got.width << "x" << got.height;
    }
}

} // namespace
