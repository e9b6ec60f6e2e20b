/*
 * Checks a screen source that serves copies, pixel colours and the pointer from an image in
 * memory, and the clipping of rectangles that stick out of a screen. The fixture gives the source
 * a patterned desktop; the tests set its pointer or failure switches, call it and compare the
 * results with values worked out from coordinates alone. Pointer, switches and counters stay in
 * the source between calls, so the order of calls within a test matters.
 */
#include "screen/FakeScreenSource.h"
#include "screen/ScreenClip.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

// Found by GoogleTest in the namespace of the type.
static void PrintTo(const VisiblePart& part, std::ostream* out) {
    *out << "screen " << part.screenLeft << "," << part.screenTop << " image " << part.imageLeft
         << "," << part.imageTop << " size " << part.width << "x" << part.height;
}

namespace {

constexpr int kDesktopWidth = 40;
constexpr int kDesktopHeight = 30;
// The blue byte is 0x56 where a desktop pixel has 0x80, so fill and copied pixels cannot be
// confused.
constexpr std::uint32_t kFill = 0xFF123456u;

// Red holds the column and green the row, so a copy shifted by one pixel shows: (5, 6) gives
// 0xFF050680.
std::uint32_t DesktopPixel(int x, int y) {
    return 0xFF000000u | (std::uint32_t(x) << 16) | (std::uint32_t(y) << 8) | 0x80u;
}

Image PatternedDesktop() {
    Image desktop(kDesktopWidth, kDesktopHeight);
    for (int y = 0; y < kDesktopHeight; ++y)
        for (int x = 0; x < kDesktopWidth; ++x)
            desktop.SetPixel(x, y, DesktopPixel(x, y));
    return desktop;
}

// Worked out pixel by pixel, apart from the clipping under test.
Image ExpectedCopy(int left, int top, int width, int height) {
    Image expected(width, height, kFill);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Widened before adding: INT_MAX - 5 with x = 10 would overflow an int.
            const long desktopX = long(left) + x;
            const long desktopY = long(top) + y;
            if (desktopX >= 0 && desktopX < kDesktopWidth && desktopY >= 0 &&
                desktopY < kDesktopHeight)
                expected.SetPixel(x, y, DesktopPixel(int(desktopX), int(desktopY)));
        }
    }
    return expected;
}

class FakeScreenSourceTest : public ::testing::Test {
  protected:
    FakeScreenSource screen_{PatternedDesktop()};
};

TEST_F(FakeScreenSourceTest, CopyRectCopiesWhatIsOnTheDesktopAndFillsTheRest) {
    struct Case {
        const char* name;
        int left;
        int top;
        int width;
        int height;
    };
    // From -4, the first 4 of 11 columns are fill and the other 7 show desktop columns 0 to 6. The
    // rectangle larger than the desktop, 49 x 35 from (-3, -2), leaves 3 columns of fill on the
    // left and 6 on the right.
    const std::vector<Case> cases{
        {"inside", 5, 6, 11, 7},
        {"the whole desktop", 0, 0, kDesktopWidth, kDesktopHeight},
        {"beyond the left edge", -4, 6, 11, 7},
        {"beyond the right edge", kDesktopWidth - 5, 6, 11, 7},
        {"beyond the top edge", 5, -3, 11, 7},
        {"beyond the bottom edge", 5, kDesktopHeight - 2, 11, 7},
        {"beyond the top-left corner", -5, -3, 11, 7},
        {"beyond the bottom-right corner", kDesktopWidth - 6, kDesktopHeight - 4, 11, 7},
        {"larger than the desktop", -3, -2, kDesktopWidth + 9, kDesktopHeight + 5},
        {"just off the right edge", kDesktopWidth, 6, 11, 7},
        {"far off the desktop", INT_MAX - 5, INT_MIN, 11, 7},
        {"one pixel", 39, 29, 1, 1},
    };
    for (const Case& c : cases) {
        // Opaque black is neither the fill nor a desktop colour, so a pixel that CopyRect skips
        // fails the comparison.
        Image image(c.width, c.height, 0xFF000000u);
        ASSERT_TRUE(screen_.CopyRect(c.left, c.top, image, kFill)) << c.name;
        EXPECT_EQ(image, ExpectedCopy(c.left, c.top, c.width, c.height)) << c.name;
    }
}

TEST_F(FakeScreenSourceTest, ReadPixelGivesTheColourOfThatPixel) {
    screen_.Desktop().SetPixel(7, 8, 0xFF102030u);
    // A TColor has red in its low byte and no alpha: 0xFF102030 reads as 0x302010.
    EXPECT_EQ(screen_.ReadPixel(7, 8), std::optional<TColor>(0x302010));
    EXPECT_EQ(screen_.ReadPixel(0, 0), std::optional<TColor>(ColourFromPixel(DesktopPixel(0, 0))));
    EXPECT_EQ(screen_.ReadPixel(kDesktopWidth - 1, kDesktopHeight - 1),
              std::optional<TColor>(ColourFromPixel(DesktopPixel(39, 29))));
}

TEST_F(FakeScreenSourceTest, ReadPixelOffTheDesktopFails) {
    const std::vector<ScreenPoint> points{
        {-1, 0},           {0, -1}, {kDesktopWidth, 0}, {0, kDesktopHeight}, {INT_MIN, INT_MIN},
        {INT_MAX, INT_MAX}};
    for (const ScreenPoint& point : points)
        EXPECT_EQ(screen_.ReadPixel(point.x, point.y), std::nullopt) << point.x << "," << point.y;
}

TEST_F(FakeScreenSourceTest, PointerIsWhereTheTestPutsIt) {
    screen_.SetPointer({12, 13});
    EXPECT_EQ(screen_.PointerPosition(PointerFrom::Platform), std::optional<ScreenPoint>({12, 13}));
    screen_.SetPointer({0, 29});
    EXPECT_EQ(screen_.PointerPosition(PointerFrom::Platform), std::optional<ScreenPoint>({0, 29}));
}

TEST_F(FakeScreenSourceTest, EachSwitchFailsItsOwnOperationOnly) {
    screen_.SetPointer({1, 2});
    Image image(11, 7, 0xFF000000u);
    const Image before = image;

    screen_.SetPointerFails(true);
    EXPECT_EQ(screen_.PointerPosition(PointerFrom::Platform), std::nullopt);
    EXPECT_TRUE(screen_.CopyRect(0, 0, image, kFill));
    EXPECT_TRUE(screen_.ReadPixel(0, 0).has_value());
    screen_.SetPointerFails(false);

    screen_.SetCopyFails(true);
    // The successful copy above changed the image, so it is reset before the failing one is
    // checked.
    image = before;
    EXPECT_FALSE(screen_.CopyRect(0, 0, image, kFill));
    EXPECT_EQ(image, before) << "a failed copy leaves the image untouched";
    EXPECT_TRUE(screen_.PointerPosition(PointerFrom::Platform).has_value());
    EXPECT_TRUE(screen_.ReadPixel(0, 0).has_value());
    screen_.SetCopyFails(false);

    screen_.SetReadFails(true);
    EXPECT_EQ(screen_.ReadPixel(0, 0), std::nullopt);
    EXPECT_TRUE(screen_.PointerPosition(PointerFrom::Platform).has_value());
    EXPECT_TRUE(screen_.CopyRect(0, 0, image, kFill));
    screen_.SetReadFails(false);

    // A failure hides the pointer without erasing it: the position set at the start is back once
    // the switch is off.
    EXPECT_EQ(screen_.PointerPosition(PointerFrom::Platform), std::optional<ScreenPoint>({1, 2}));
    EXPECT_EQ(screen_.ReadPixel(3, 4), std::optional<TColor>(ColourFromPixel(DesktopPixel(3, 4))));
}

TEST_F(FakeScreenSourceTest, CountsEveryCallFailedOrNot) {
    Image image(11, 7);
    screen_.PointerPosition(PointerFrom::Platform);
    screen_.CopyRect(0, 0, image, kFill);
    screen_.SetCopyFails(true);
    screen_.CopyRect(0, 0, image, kFill);
    screen_.ReadPixel(0, 0);
    screen_.ReadPixel(-1, 0);
    screen_.ReadPixel(1, 1);
    // One of the two copies failed by its switch and one of the three pixel reads lay off the
    // desktop, yet both count.
    EXPECT_EQ(screen_.PointerReads(), 1);
    EXPECT_EQ(screen_.Captures(), 2);
    EXPECT_EQ(screen_.PixelReads(), 3);

    screen_.ResetCounts();
    EXPECT_EQ(screen_.PointerReads(), 0);
    EXPECT_EQ(screen_.Captures(), 0);
    EXPECT_EQ(screen_.PixelReads(), 0);
}

TEST(ClipToScreenTest, GivesTheVisiblePartAndWhereItLands) {
    struct Case {
        int left, top, width, height;
        VisiblePart want;
    };
    // At (-3, -4) a 10 x 8 image loses 3 columns and 4 rows, so its pixel (3, 4) lands on the
    // screen's origin and 7 x 4 remain. 30 + INT_MAX does not fit an int, yet 10 columns must come
    // out. INT_MIN + INT_MAX is -1, which ends before the screen and gives the empty part, as zero
    // and negative widths do.
    const std::vector<Case> cases{
        {5, 6, 10, 8, {5, 6, 0, 0, 10, 8}},
        {-3, -4, 10, 8, {0, 0, 3, 4, 7, 4}},
        {35, 25, 10, 8, {35, 25, 0, 0, 5, 5}},
        {-1, -1, 42, 32, {0, 0, 1, 1, 40, 30}},
        {-5, 0, INT_MAX, 1, {0, 0, 5, 0, 40, 1}},
        {30, 0, INT_MAX, 1, {30, 0, 0, 0, 10, 1}},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, {}},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, {}},
        {5, 6, 0, 8, {}},
        {5, 6, -10, 8, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipToScreen(c.left, c.top, c.width, c.height, 40, 30), c.want)
            << c.left << "," << c.top << " " << c.width << "x" << c.height;
}

} // namespace
