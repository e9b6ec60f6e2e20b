/*
 * Checks the viewer's drawing pixel by pixel against results worked out apart from it. The zoom
 * tests stretch an image whose pixels encode their own position, then read the view back as runs
 * of one source index, so block sizes and cut edges become visible. ZoomPicture and SwatchPicture
 * keep state between draws, so one object is taken through a sequence of changes and the order of
 * the steps matters. The swatch and graph tests compare whole images with two small models,
 * TopSlotAt and GraphPixel. Rectangles include their left and top edges and exclude right and
 * bottom.
 */
#include "model/ViewerDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {
// Both sizes are odd, so there is a single centre pixel, (52, 36), which the tests below use by
// number.
constexpr int kZoomWidth = 105;
constexpr int kZoomHeight = 73;

// Every pixel names its own column and row, so a view shows which source
// pixel landed where.
Image NumberedImage(int width, int height) {
    // The column goes into bits 8 to 15 and the row into bits 0 to 7, so neither size may exceed
    // 256. Pixel (52, 36) becomes 0xFF003424.
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixel(x, y, 0xFF000000u | std::uint32_t(x) << 8 | std::uint32_t(y));
    return image;
}
int ColumnOf(std::uint32_t pixel) {
    return int((pixel >> 8) & 0xFF);
}
int RowOf(std::uint32_t pixel) {
    return int(pixel & 0xFF);
}

// One source index shown over a run of view pixels.
struct Span {
    int index;
    int first;
    int length;
};

// Joins neighbours only: {7, 7, 8} gives index 7 from 0 with length 2, then index 8 from 2 with
// length 1. An index that came back later would start a new run and so upset the counts the tests
// expect.
std::vector<Span> Spans(const std::vector<int>& indices) {
    std::vector<Span> runs;
    for (int v = 0; v < int(indices.size()); ++v) {
        if (!runs.empty() && runs.back().index == indices[std::size_t(v)])
            ++runs.back().length;
        else
            runs.push_back({indices[std::size_t(v)], v, 1});
    }
    return runs;
}

std::vector<int> ColumnsAlongRow(const Image& view, int y) {
    std::vector<int> columns;
    for (int x = 0; x < view.Width(); ++x)
        columns.push_back(ColumnOf(view.Pixel(x, y)));
    return columns;
}

std::vector<int> RowsAlongColumn(const Image& view, int x) {
    std::vector<int> rows;
    for (int y = 0; y < view.Height(); ++y)
        rows.push_back(RowOf(view.Pixel(x, y)));
    return rows;
}

// Returns the first run of the index. A missing one is recorded as a failure and an empty span
// returned, since gtest's ASSERT macros cannot be used in a function that returns a value.
Span SpanOf(const std::vector<Span>& runs, int index) {
    for (const Span& run : runs)
        if (run.index == index)
            return run;
    ADD_FAILURE() << "index " << index << " is not shown";
    return {index, -1, 0};
}

Image ZoomView(int factor, double ratio = 1.0) {
    // Adding 0.99 before the cut to int rounds a fractional size up: at ratio 1.5 the width 157.5
    // becomes 158 and the height 109.5 becomes 110, while whole sizes stay as they are.
    Image view(int(kZoomWidth * ratio + 0.99), int(kZoomHeight * ratio + 0.99), 0xFF123456u);
    StretchDraw(NumberedImage(kZoomWidth, kZoomHeight),
                ZoomTargetRect(kZoomWidth, kZoomHeight, factor), view, ratio);
    return view;
}
} // namespace

TEST(ZoomTargetRectTest, HalvesTowardZero) {
    // At factor 4 the image is 420 wide, and (105 - 420) / 2 is -157.5, cut to -157; the right
    // edge is -157 + 420 = 263. Rounding down would give -158 and shift every block by one pixel.
    EXPECT_EQ(ZoomTargetRect(kZoomWidth, kZoomHeight, 4), (PixelRect{-157, -109, 263, 183}));
    EXPECT_EQ(ZoomTargetRect(kZoomWidth, kZoomHeight, 6), (PixelRect{-262, -182, 368, 256}));
    EXPECT_EQ(ZoomFactor(false), 4);
    EXPECT_EQ(ZoomFactor(true), 6);
}

struct VisibleCase {
    int factor;
    // The first and last columns are cut by the view's edges, so their visible widths are given
    // apart from the factor.
    int firstColumn, lastColumn, firstColumnWidth, lastColumnWidth;
    int firstRow, lastRow, firstRowHeight, lastRowHeight;
};

TEST(StretchDrawTest, ZoomViewerShowsTheMiddleOfTheImageInWholeBlocks) {
    // At factor 4 the target starts at -157, so view column 0 is 157 pixels in and shows source
    // column 157 / 4 = 39. That column covers view columns -1 to 2, of which three are visible. At
    // the other end column 65 starts at 103, leaving two pixels.
    const VisibleCase cases[] = {
        {4, 39, 65, 3, 2, 27, 45, 3, 2},
        {6, 43, 61, 2, 1, 30, 42, 4, 3},
    };
    for (const VisibleCase& c : cases) {
        SCOPED_TRACE(c.factor);
        const Image view = ZoomView(c.factor);
        for (int y = 0; y < view.Height(); ++y) {
            const auto runs = Spans(ColumnsAlongRow(view, y));
            // Must stop the test on a mismatch, because front() and back() below need a run to
            // exist.
            ASSERT_EQ(int(runs.size()), c.lastColumn - c.firstColumn + 1) << "row " << y;
            EXPECT_EQ(runs.front().index, c.firstColumn);
            EXPECT_EQ(runs.front().length, c.firstColumnWidth);
            EXPECT_EQ(runs.back().index, c.lastColumn);
            EXPECT_EQ(runs.back().length, c.lastColumnWidth);
            // Skips the two cut blocks at the ends; those between must be whole and follow one
            // another without a gap. Writing i + 1 < size avoids an unsigned wrap for an empty
            // list.
            for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
                EXPECT_EQ(runs[i].index, runs[i - 1].index + 1);
                EXPECT_EQ(runs[i].length, c.factor);
            }
        }
        for (int x = 0; x < view.Width(); ++x) {
            const auto runs = Spans(RowsAlongColumn(view, x));
            ASSERT_EQ(int(runs.size()), c.lastRow - c.firstRow + 1) << "column " << x;
            EXPECT_EQ(runs.front().index, c.firstRow);
            EXPECT_EQ(runs.front().length, c.firstRowHeight);
            EXPECT_EQ(runs.back().index, c.lastRow);
            EXPECT_EQ(runs.back().length, c.lastRowHeight);
            for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
                EXPECT_EQ(runs[i].index, runs[i - 1].index + 1);
                EXPECT_EQ(runs[i].length, c.factor);
            }
        }
    }
}

struct CentreCase {
    int factor;
    double ratio;
    int left, right, top, bottom; // view pixels covered by the centre pixel, inclusive
};

TEST(StretchDrawTest, CentrePixelCoversItsBlockAtEveryDeviceRatio) {
    // At factor 4 and ratio 1 the block starts at 52 * 4 - 157 = 51 and ends at 54. At ratio 1.5
    // that edge falls on 76.5, yet the block must still be a full 4 * 1.5 = 6 pixels wide, 76 to
    // 81.
    const CentreCase cases[] = {
        {4, 1.0, 51, 54, 35, 38}, {6, 1.0, 50, 55, 34, 39},   {4, 1.5, 76, 81, 52, 57},
        {6, 1.5, 75, 83, 51, 59}, {4, 2.0, 102, 109, 70, 77}, {6, 2.0, 100, 111, 68, 79},
    };
    for (const CentreCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " ratio " << c.ratio);
        const Image view = ZoomView(c.factor, c.ratio);
        const Span column = SpanOf(Spans(ColumnsAlongRow(view, c.top)), 52);
        EXPECT_EQ(column.first, c.left);
        EXPECT_EQ(column.first + column.length - 1, c.right);
        const Span row = SpanOf(Spans(RowsAlongColumn(view, c.left)), 36);
        EXPECT_EQ(row.first, c.top);
        EXPECT_EQ(row.first + row.length - 1, c.bottom);
    }
}

TEST(StretchDrawTest, LeavesViewPixelsOutsideTheRectangle) {
    Image source(2, 1);
    source.SetPixel(0, 0, 0xFF0000AAu);
    source.SetPixel(1, 0, 0xFF0000BBu);
    Image view(6, 1, 0xFF000001u);
    // The rectangle spans x 1 to 4, so each of the two source pixels covers two view pixels, and x
    // 0 and 5 must keep their old colour.
    StretchDraw(source, {1, 0, 5, 1}, view);
    const std::uint32_t want[] = {0xFF000001u, 0xFF0000AAu, 0xFF0000AAu,
                                  0xFF0000BBu, 0xFF0000BBu, 0xFF000001u};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(view.Pixel(x, 0), want[x]) << x;
}

// Rows that repeat a source row are copies, and only inside the rectangle.
TEST(StretchDrawTest, LeavesViewPixelsAroundTheRectangleInBothDirections) {
    const Image source = NumberedImage(2, 2);
    Image view(6, 6, 0xFF000001u);
    StretchDraw(source, {1, 1, 5, 5}, view);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The four pixels of each side share two source pixels: x 1 and 2 show column 0, x 3
            // and 4 show column 1. Outside, the division is not evaluated, so no negative index
            // arises.
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            const std::uint32_t want =
                inside ? source.Pixel((x - 1) / 2, (y - 1) / 2) : 0xFF000001u;
            EXPECT_EQ(view.Pixel(x, y), want) << x << ", " << y;
        }
    }
}

// The kept picture is what a fresh stretch draws, for every new capture and
// after each change of factor or ratio.
TEST(ZoomPictureTest, DrawsWhatAFreshStretchDrawsAcrossChanges) {
    struct Case {
        int factor;
        double ratio;
    };
    // The repeated first case changes only the capture. The later steps change the factor alone,
    // the ratio alone, then both, and the last returns to sizes used before.
    const Case cases[] = {{4, 1.0}, {4, 1.0}, {6, 1.0}, {6, 1.5}, {4, 2.0}, {4, 1.0}};
    ZoomPicture picture;
    Image source = NumberedImage(kZoomWidth, kZoomHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " ratio " << c.ratio);
        // Flips the colour of a pixel that is visible at both factors, so a picture kept from the
        // previous round without a redraw would differ from the fresh one.
        source.SetPixel(52, 36, source.Pixel(52, 36) ^ 0x00FFFFFFu);
        Image fresh(int(std::ceil(kZoomWidth * c.ratio)), int(std::ceil(kZoomHeight * c.ratio)));
        StretchDraw(source, ZoomTargetRect(kZoomWidth, kZoomHeight, c.factor), fresh, c.ratio);
        EXPECT_EQ(picture.Draw(source, kZoomWidth, kZoomHeight, c.factor, c.ratio), fresh);
    }
}

TEST(SwatchPictureTest, TellsTheRectanglesOfTheSlotsThatChanged) {
    const std::array<PixelRect, 3> graphOff = {PixelRect{0, 0, 105, 105}, {32, 32, 97, 89},
                                               {8, 16, 73, 73}};
    const std::array<PixelRect, 3> graphOn = {PixelRect{0, 0, 105, 73}, {32, 16, 97, 65},
                                              {8, 8, 73, 57}};
    struct Step {
        std::array<PixelRect, 3> rects;
        std::array<TColor, 3> colours;
        PixelRect want;
    };
    // The steps build on one another. The first draw reports the whole 105 by 105 area although
    // slot 0 ends at row 73, and a repeat reports an empty rectangle. When slots 1 and 2 change
    // together the result is the rectangle around both, {8, 8, 97, 65}. A switch of layout reports
    // the whole area again, even with the same colours.
    const Step steps[] = {
        {graphOn, {1, 2, 3}, {0, 0, 105, 105}},  {graphOn, {1, 2, 3}, {}},
        {graphOn, {1, 5, 3}, {32, 16, 97, 65}},  {graphOn, {1, 5, 6}, {8, 8, 73, 57}},
        {graphOn, {1, 7, 8}, {8, 8, 97, 65}},    {graphOff, {1, 7, 8}, {0, 0, 105, 105}},
        {graphOff, {9, 7, 8}, {0, 0, 105, 105}},
    };
    SwatchPicture picture;
    Image swatches(105, 105);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        EXPECT_EQ(picture.Draw(swatches, step.rects, step.colours), step.want) << "step " << i;
        // Slots 1 and 2 end before columns 97 and 73, so (100, 0) shows slot 0 in both layouts,
        // including after steps that leave slot 0 unchanged.
        EXPECT_EQ(swatches.Pixel(100, 0), PixelFromColour(step.colours[0])) << "step " << i;
    }
}

TEST(ToggleCentrePixelTest, InvertsOnlyTheCentrePixel) {
    struct Case {
        TColor before, after;
    };
    const Case cases[] = {{0xFFFFFF, 0x000000}, {0xFF8000, 0x007FFF}, {0x000000, 0xFFFFFF}};
    for (const Case& c : cases) {
        Image image = NumberedImage(kZoomWidth, kZoomHeight);
        image.SetPixel(52, 36, PixelFromColour(c.before));
        Image expected = image;
        expected.SetPixel(52, 36, PixelFromColour(c.after));
        ToggleCentrePixel(image);
        EXPECT_EQ(image, expected) << std::hex << c.before;
        // A second toggle must bring back the first colour, since inverting a component twice
        // gives the same value again.
        ToggleCentrePixel(image);
        expected.SetPixel(52, 36, PixelFromColour(c.before));
        EXPECT_EQ(image, expected) << std::hex << c.before;
    }
}

TEST(ToggleCentrePixelTest, RedZeroGreen80BlueFFBecomesFF7F00) {
    Image image(kZoomWidth, kZoomHeight);
    // Writes the raw pixel without PixelFromColour, which fixes the order of the components: red
    // 00 becomes FF, green 80 becomes 7F, blue FF becomes 00, and the top byte stays FF.
    image.SetPixel(52, 36, 0xFF0080FFu);
    ToggleCentrePixel(image);
    EXPECT_EQ(image.Pixel(52, 36), 0xFFFF7F00u);
}

namespace {
// The swatch pixel by the rule "slot 2 over slot 1 over slot 0", computed
// apart from the drawing; -1 where no slot lies.
int TopSlotAt(const std::array<PixelRect, 3>& rects, int x, int y) {
    // Goes from the topmost slot down, so the first rectangle that holds the point decides.
    for (int slot = 2; slot >= 0; --slot) {
        const PixelRect& r = rects[std::size_t(slot)];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return slot;
    }
    return -1;
}
} // namespace

TEST(DrawSwatchesTest, LaterSlotsCoverEarlierOnesInBothLayouts) {
    struct Case {
        const char* layout;
        std::array<PixelRect, 3> rects;
        // Points that tell the layouts apart: (x, y) and the slot seen there.
        std::vector<std::array<int, 3>> probes;
    };
    const Case cases[] = {
        {"graph off",
         {PixelRect{0, 0, 105, 105}, PixelRect{32, 32, 97, 89}, PixelRect{8, 16, 73, 73}},
         {{32, 32, 2},
          {72, 72, 2},
          {73, 73, 1},
          {96, 88, 1},
          {97, 88, 0},
          {96, 89, 0},
          {7, 16, 0},
          {8, 15, 0},
          {104, 104, 0},
          {31, 80, 0}}},
        {"graph on",
         {PixelRect{0, 0, 105, 73}, PixelRect{32, 16, 97, 65}, PixelRect{8, 8, 73, 57}},
         {{32, 16, 2},
          {72, 56, 2},
          {73, 57, 1},
          {96, 64, 1},
          {97, 64, 0},
          {96, 65, 0},
          {104, 72, 0},
          {0, 73, -1},
          {104, 104, -1}}},
    };
    const std::array<TColor, 3> colours = {0x0000FF, 0x00FF00, 0xFF0000};
    // Matches none of the three slot colours, so a pixel no slot covers can be seen to be
    // untouched.
    constexpr std::uint32_t kBefore = 0xFF654321u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Image swatches(105, 105, kBefore);
        DrawSwatches(swatches, c.rects, colours);
        for (int y = 0; y < 105; ++y) {
            for (int x = 0; x < 105; ++x) {
                const int slot = TopSlotAt(c.rects, x, y);
                const std::uint32_t want =
                    slot < 0 ? kBefore : PixelFromColour(colours[std::size_t(slot)]);
                // Ends the test at the first wrong pixel, where EXPECT could print up to 11025
                // messages for one layout.
                ASSERT_EQ(swatches.Pixel(x, y), want) << x << ", " << y;
            }
        }
        // Holds the model itself to points picked by hand, mostly at the edges: with the graph off
        // (72, 72) is the last pixel of slot 2 and (73, 73) already belongs to slot 1. Without
        // this an error in TopSlotAt could agree with the same error in the drawing.
        for (const auto& [x, y, slot] : c.probes)
            EXPECT_EQ(TopSlotAt(c.rects, x, y), slot) << x << ", " << y;
    }
}

namespace {
constexpr TColor kButtonFace = 0xC8D0D4;

// The pixel the graph must show at (x, y) when bar i ends before column
// ends[i] (exclusive): bars at rows 4-7, 12-15, 20-23 on tracks 4-100.
std::uint32_t GraphPixel(int x, int y, const std::array<int, 3>& ends) {
    for (int bar = 0; bar < 3; ++bar) {
        const int top = 4 + 8 * bar;
        // A point outside this bar's track may still lie on another one, so the search goes on;
        // only after all three is it background.
        if (y < top || y > top + 3 || x < 4 || x > 100)
            continue;
        // An end of 4 means no coloured column, as the track starts there, and 101 means a full
        // one. The rest of the track is white.
        return PixelFromColour(x < ends[std::size_t(bar)] ? BarColours[std::size_t(bar)] : clWhite);
    }
    return PixelFromColour(kButtonFace);
}
} // namespace

TEST(DrawGraphTest, BarsShowTheComponentsOnWhiteTracks) {
    struct Case {
        int red, green, blue;
        std::array<int, 3> ends; // first column past each coloured part
    };
    // 0, 1 and 2 draw nothing, 3 one column, 128 columns 4-51, 255 all of 4-100.
    const Case cases[] = {
        {0, 128, 255, {4, 52, 101}},
        {3, 1, 2, {5, 4, 4}},
        {255, 0, 3, {101, 4, 5}},
        {128, 255, 0, {52, 101, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << ", " << c.green << ", " << c.blue);
        // Starts out black, so a background or track pixel that DrawGraph failed to fill would
        // show up.
        Image graph(105, 25, 0xFF000000u);
        // Red sits in the lowest byte of the colour and blue in the third, so 0, 128, 255 is
        // passed as 0xFF8000.
        DrawGraph(graph, TColor(c.red) | TColor(c.green) << 8 | TColor(c.blue) << 16, kButtonFace);
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 105; ++x)
                ASSERT_EQ(graph.Pixel(x, y), GraphPixel(x, y, c.ends)) << x << ", " << y;
    }
}

TEST(DrawGraphTest, IgnoresTheTopByteOfTheColour) {
    Image plain(105, 25);
    Image topByte(105, 25);
    DrawGraph(plain, 0x00804020, kButtonFace);
    // Blue lies just below the top byte; without masking, the FF would join its 0x80 and change
    // the third bar.
    DrawGraph(topByte, 0xFF804020, kButtonFace);
    EXPECT_EQ(plain, topByte);
}
