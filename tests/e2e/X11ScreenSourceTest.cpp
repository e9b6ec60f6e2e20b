/*
 * Runs the X11 screen source against a real X server and compares what it reads with colours and
 * pointer positions set by a second client. A fixture starts a private Xvfb and connects a painter
 * to it; the source under test opens its own connection, so whatever it returns has travelled
 * through the server. The painter's drawing and warping calls end in a round trip, and that order
 * is what lets the source's next request see their effect. Expected images come from the same
 * formula that painted the screen, and the later tests vary depth, size and the server's presence.
 */
#include "screen/X11ScreenSource.h"
#include "tests/e2e/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Being wider than 256, the screen makes the right-hand columns use the pattern's high x bits,
// while 200 rows never reach its high y bits.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// The blue byte 0x56 cannot come from the pattern, whose blue is 0x00 or 0x10 on this screen, so a
// filled pixel is never mistaken for a copied one.
constexpr std::uint32_t kFill = 0xFF123456u;

// A different colour (0xRRGGBB) at every pixel of a screen up to 4096 x 4096,
// so that any offset or channel swap in a copy shows.
std::uint32_t PatternRgb(int x, int y) {
    // Red and green take the low bytes of x and y, and blue packs the two high parts into four
    // bits each, which is where the 4096 limit comes from. For (300, 150), 300 is 0x12C, so red is
    // 0x2C, green 0x96 and blue 0x10, giving 0x2C9610.
    return (std::uint32_t(x & 0xFF) << 16) | (std::uint32_t(y & 0xFF) << 8) |
           std::uint32_t(((x >> 8) << 4) | (y >> 8));
}

std::uint32_t PatternPixel(int x, int y) {
    return 0xFF000000u | PatternRgb(x, y);
}

// What a copy of the patterned screen must give, worked out pixel by pixel.
Image ExpectedCopy(int left, int top, int width, int height) {
    // Everything starts as fill, so the loop has to set just the pixels that lie on the screen.
    Image expected(width, height, kFill);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Widened before the addition, because a case below passes INT_MAX - 50 as the left
            // edge and adding x as an int would overflow.
            const long screenX = long(left) + x;
            const long screenY = long(top) + y;
            if (screenX >= 0 && screenX < kScreenWidth && screenY >= 0 && screenY < kScreenHeight)
                expected.SetPixel(x, y, PatternPixel(int(screenX), int(screenY)));
        }
    }
    return expected;
}

// A second client of the server that paints the root window and moves the
// pointer, as other programs on the desktop would.
class RootPainter {
  public:
    // xcb_connect gives back a connection object even when it fails, so the error has to be asked
    // for through Connected() before anything else is used.
    explicit RootPainter(const std::string& displayName)
        : connection_(xcb_connect(displayName.c_str(), nullptr)) {}
    ~RootPainter() { xcb_disconnect(connection_); }
    RootPainter(const RootPainter&) = delete;
    RootPainter& operator=(const RootPainter&) = delete;

    bool Connected() const { return !xcb_connection_has_error(connection_); }

    // The reference points into setup data owned by the connection and lasts as long as it does.
    // The number must be below the server's screen count, as the walk does not check for the end.
    const xcb_screen_t& Screen(int number = 0) const {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (; number > 0; --number)
            xcb_screen_next(&screens);
        return *screens.data;
    }

    // The pixel value the server gives to an 0xRRGGBB colour on screen 0.
    std::uint32_t PixelOf(std::uint32_t rgb) {
        // X colour components have 16 bits. Multiplying by 257 repeats the byte, so 0xFF becomes
        // 0xFFFF and 0x10 becomes 0x1010, and full intensity stays full.
        const auto component = [rgb](int shift) {
            return std::uint16_t(((rgb >> shift) & 0xFF) * 257);
        };
        auto* reply =
            xcb_alloc_color_reply(connection_,
                                  xcb_alloc_color(connection_, Screen().default_colormap,
                                                  component(16), component(8), component(0)),
                                  nullptr);
        const std::uint32_t pixel = reply ? reply->pixel : 0;
        // Replies from xcb are allocated with malloc and belong to the caller; free also accepts
        // the null of a failed request.
        std::free(reply);
        return pixel;
    }

    // The colour goes through PixelOf first, so the same 0xRRGGBB value can be painted at depth
    // 16, 24 or 30, where the stored pixel values differ.
    void Fill(int left, int top, int width, int height, std::uint32_t rgb) {
        const std::uint32_t pixel = PixelOf(rgb);
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, Screen().root, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t rectangle{std::int16_t(left), std::int16_t(top), std::uint16_t(width),
                                        std::uint16_t(height)};
        xcb_poly_fill_rectangle(connection_, Screen().root, gc, 1, &rectangle);
        xcb_free_gc(connection_, gc);
        Sync();
    }

    // Paints PatternRgb over the whole of screen 0; needs the usual 24-bit
    // layout (bytes B, G, R, X), which the pattern's pixel values assume.
    bool PaintPattern() {
        const xcb_screen_t& screen = Screen();
        if (screen.root_depth != 24 ||
            xcb_get_setup(connection_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return false;
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, screen.root, 0, nullptr);
        constexpr int kStripRows = 16;
        std::vector<std::uint8_t> strip;
        // An X request has a limited length, so the picture is sent in strips. At 320 pixels of 4
        // bytes, 16 rows make 20480 bytes, and the last strip of a 200-row screen has the 8 rows
        // left over.
        for (int top = 0; top < screen.height_in_pixels; top += kStripRows) {
            const int rows = std::min(kStripRows, screen.height_in_pixels - top);
            strip.clear();
            for (int y = top; y < top + rows; ++y) {
                for (int x = 0; x < screen.width_in_pixels; ++x) {
                    const std::uint32_t rgb = PatternRgb(x, y);
                    // Lowest byte first, with a zero padding byte, which is the layout checked at
                    // the top of the method.
                    strip.insert(strip.end(), {std::uint8_t(rgb), std::uint8_t(rgb >> 8),
                                               std::uint8_t(rgb >> 16), 0});
                }
            }
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, gc,
                          screen.width_in_pixels, std::uint16_t(rows), 0, std::int16_t(top), 0, 24,
                          std::uint32_t(strip.size()), strip.data());
        }
        xcb_free_gc(connection_, gc);
        Sync();
        return true;
    }

    // The root window's present size, which changes when the screen is resized.
    std::pair<int, int> RootSize() {
        // Asked from the server each time, because the screen size in the connection's setup data
        // dates from the moment of connecting.
        auto* reply = xcb_get_geometry_reply(connection_,
                                             xcb_get_geometry(connection_, Screen().root), nullptr);
        const std::pair<int, int> size =
            reply ? std::pair<int, int>(reply->width, reply->height) : std::pair<int, int>(0, 0);
        std::free(reply);
        return size;
    }

    void WarpPointer(int x, int y, int screen = 0) {
        // With no source window the move is unconditional, and the coordinates count from the root
        // of the chosen screen, so this can also carry the pointer to another screen.
        xcb_warp_pointer(connection_, XCB_NONE, Screen(screen).root, 0, 0, 0, 0, std::int16_t(x),
                         std::int16_t(y));
        Sync();
    }

    // A round trip: once it returns, the server has carried out every request
    // sent before, so another client sees their effect.
    void Sync() {
        // This request changes nothing but has a reply, and the server handles one connection's
        // requests in order, so the reply proves that the earlier ones are done.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

  private:
    xcb_connection_t* connection_;
};

// Starts no server by itself: a test calls StartServer with the screen it needs, and may call it
// again for a fresh one. Calls are wrapped in ASSERT_NO_FATAL_FAILURE because a failed ASSERT
// inside a helper leaves just the helper, not the test.
class X11ScreenTest : public ::testing::Test {
  protected:
    void StartServer(XvfbScreen screen = {kScreenWidth, kScreenHeight, 24},
                     const std::vector<std::string>& extraArgs = {}) {
        // The old painter disconnects before Start() stops the server it is connected to.
        painter_.reset();
        ASSERT_TRUE(server_.Start(screen, extraArgs)) << server_.Error();
        painter_.emplace(server_.DisplayName());
        ASSERT_TRUE(painter_->Connected());
    }

    XvfbServer server_;
    // Declared after the server, so it is destroyed first and disconnects while the server still
    // runs.
    std::optional<RootPainter> painter_;
};

// Gives each test a default screen already painted with the pattern and a source connected to it
// by name, so DISPLAY plays no part here.
class PatternedScreenTest : public X11ScreenTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_TRUE(painter_->PaintPattern());
        source_.emplace(server_.DisplayName());
    }

    std::optional<X11ScreenSource> source_;
};

TEST_F(PatternedScreenTest, PointerPositionFollowsThePointer) {
    // Opposite corners catch an error at the edges, and (3, 198) has coordinates so unlike that
    // swapping x and y shows.
    const std::vector<ScreenPoint> points{
        {0, 0}, {kScreenWidth - 1, kScreenHeight - 1}, {160, 100}, {3, kScreenHeight - 2}};
    for (const ScreenPoint& point : points) {
        painter_->WarpPointer(point.x, point.y);
        const auto position = source_->PointerPosition(PointerFrom::Platform);
        ASSERT_TRUE(position.has_value()) << point.x << "," << point.y;
        EXPECT_EQ(*position, point) << point.x << "," << point.y;
    }
}

// At a scale of 1 the drag's event says where the pointer is; at any other
// scale Qt's rounded position may be a pixel off, so the server is asked.
TEST_F(PatternedScreenTest, ThePositionOfAnEventIsTakenOnlyWhereItIsExact) {
    struct Case {
        double ratio;
        double globalX, globalY;
        ScreenPoint want;
    };
    // The pointer really sits at (50, 60) while the events claim (17, 23), so the answer tells
    // which of the two was used.
    painter_->WarpPointer(50, 60);
    const Case cases[] = {{1, 17, 23, {17, 23}}, {1.5, 17, 23, {50, 60}}, {2, 17, 23, {50, 60}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        PointerEvent event;
        event.globalX = c.globalX;
        event.globalY = c.globalY;
        event.ratio = c.ratio;
        source_->TrackPointer(event);
        EXPECT_EQ(source_->PointerPosition(PointerFrom::LastEvent), std::optional(c.want));
        // The platform's position must stay the server's at every ratio, even just after an event
        // was tracked.
        EXPECT_EQ(source_->PointerPosition(PointerFrom::Platform),
                  std::optional<ScreenPoint>({50, 60}));
    }
}

TEST_F(PatternedScreenTest, ReadPixelGivesTheColourOfThatPixel) {
    // The four corners test the bounds, and x = 300 lies beyond 255, where the pattern's blue byte
    // is no longer zero.
    const std::vector<ScreenPoint> points{{0, 0},
                                          {kScreenWidth - 1, 0},
                                          {0, kScreenHeight - 1},
                                          {kScreenWidth - 1, kScreenHeight - 1},
                                          {52, 36},
                                          {300, 150}};
    for (const ScreenPoint& point : points) {
        const auto colour = source_->ReadPixel(point.x, point.y);
        ASSERT_TRUE(colour.has_value()) << point.x << "," << point.y;
        EXPECT_EQ(*colour, ColourFromPixel(PatternPixel(point.x, point.y)))
            << point.x << "," << point.y;
    }
}

TEST_F(PatternedScreenTest, ReadPixelSeesTheScreenChange) {
    painter_->Fill(10, 20, 1, 1, 0x102030);
    // TColor keeps red in the low byte, so the painted 0x102030 is read back as 0x302010.
    EXPECT_EQ(source_->ReadPixel(10, 20), std::optional<TColor>(0x302010));
    // The second colour at the same place would expose a source that answers from a picture it
    // took earlier.
    painter_->Fill(10, 20, 1, 1, 0xFFFFFF);
    EXPECT_EQ(source_->ReadPixel(10, 20), std::optional<TColor>(clWhite));
}

TEST_F(PatternedScreenTest, ReadPixelOffTheScreenFails) {
    // The first four points are one step beyond each edge; the extremes catch a bounds check that
    // overflows.
    const std::vector<ScreenPoint> points{
        {-1, 0},           {0, -1}, {kScreenWidth, 0}, {0, kScreenHeight}, {INT_MIN, INT_MIN},
        {INT_MAX, INT_MAX}};
    for (const ScreenPoint& point : points)
        EXPECT_EQ(source_->ReadPixel(point.x, point.y), std::nullopt) << point.x << "," << point.y;
}

TEST_F(PatternedScreenTest, CopyRectCopiesWhatIsOnScreenAndFillsTheRest) {
    struct Case {
        const char* name;
        int left;
        int top;
        int width;
        int height;
    };
    // Width and height differ, so mixing them up shows. At left = -52 the first 52 columns are
    // fill and 53 come from the screen; at left = -105 the last column is x = -1, so nothing is
    // visible. In the final case left + width exceeds INT_MAX, which a clipping sum held in an int
    // could not represent.
    const std::vector<Case> cases{
        {"inside", 100, 60, 105, 73},
        {"at the top-left corner", 0, 0, 105, 73},
        {"at the bottom-right corner", kScreenWidth - 105, kScreenHeight - 73, 105, 73},
        {"beyond the left edge", -52, 60, 105, 73},
        {"beyond the right edge", kScreenWidth - 53, 60, 105, 73},
        {"beyond the top edge", 100, -36, 105, 73},
        {"beyond the bottom edge", 100, kScreenHeight - 37, 105, 73},
        {"beyond the top-left corner", -52, -36, 105, 73},
        {"beyond the bottom-right corner", kScreenWidth - 53, kScreenHeight - 37, 105, 73},
        {"larger than the screen", -10, -20, kScreenWidth + 30, kScreenHeight + 40},
        {"one pixel", 7, 9, 1, 1},
        {"just off the left edge", -105, 60, 105, 73},
        {"far off the screen", INT_MAX - 50, INT_MIN, 105, 73},
    };
    for (const Case& c : cases) {
        // Starts in a colour other than kFill, so a pixel outside the screen that CopyRect leaves
        // untouched is noticed.
        Image image(c.width, c.height, 0xFF000000u);
        ASSERT_TRUE(source_->CopyRect(c.left, c.top, image, kFill)) << c.name;
        EXPECT_EQ(image, ExpectedCopy(c.left, c.top, c.width, c.height)) << c.name;
    }
}

TEST_F(X11ScreenTest, PointerOnAnotherScreenIsAFailure) {
    // The extra arguments add a second, smaller screen, and the \".0\" below ties the source to
    // the first.
    ASSERT_NO_FATAL_FAILURE(
        StartServer({kScreenWidth, kScreenHeight, 24}, {"-screen", "1", "200x100x24"}));
    X11ScreenSource source(server_.DisplayName() + ".0");
    // (50, 40) would be a valid place on screen 0 too, so the failure can come just from noticing
    // which screen the pointer is on.
    painter_->WarpPointer(50, 40, 1);
    EXPECT_EQ(source.PointerPosition(PointerFrom::Platform), std::nullopt);
    // Moving back shows that the failure was for that moment and did not disable the source.
    painter_->WarpPointer(60, 30, 0);
    EXPECT_EQ(source.PointerPosition(PointerFrom::Platform), std::optional<ScreenPoint>({60, 30}));
}

// Colours that every true-colour depth holds exactly, one per band of the
// screen, so that a swapped or misplaced channel shows.
TEST_F(X11ScreenTest, OtherTrueColourDepthsAreReadThroughTheirMasks) {
    // Each component is either 0 or full, and these two ends survive the trip through narrower or
    // wider channels, so one expected value serves all three depths.
    const std::vector<std::uint32_t> bands{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                           0x000000, 0xFF00FF, 0x00FFFF, 0xFFFF00};
    // Eight bands on 320 pixels are 40 wide; band 3 covers 120 to 159 and is sampled at its
    // middle, 140.
    const int bandWidth = kScreenWidth / int(bands.size());
    for (const int depth : {16, 24, 30}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        // A server's depth is fixed when it starts, so each pass replaces it. The source is local
        // to the loop and is gone before the next server comes.
        ASSERT_NO_FATAL_FAILURE(StartServer({kScreenWidth, kScreenHeight, depth}));
        for (std::size_t band = 0; band < bands.size(); ++band)
            painter_->Fill(int(band) * bandWidth, 0, bandWidth, kScreenHeight, bands[band]);
        X11ScreenSource source(server_.DisplayName());
        Image image(kScreenWidth, 1);
        ASSERT_TRUE(source.CopyRect(0, 50, image, kFill));
        for (std::size_t band = 0; band < bands.size(); ++band) {
            const int x = int(band) * bandWidth + bandWidth / 2;
            EXPECT_EQ(image.Pixel(x, 0), 0xFF000000u | bands[band]) << "band " << band;
            EXPECT_EQ(source.ReadPixel(x, 120), ColourFromPixel(0xFF000000u | bands[band]))
                << "band " << band;
        }
    }
}

// On such a screen a pixel is an index into a colour table, not a colour. Reading must then fail
// and leave the caller's image as it was, while the pointer, which needs no pixels, still works.
TEST_F(X11ScreenTest, PixelsOfAColourMappedScreenAreNotRead) {
    ASSERT_NO_FATAL_FAILURE(StartServer({kScreenWidth, kScreenHeight, 8}));
    X11ScreenSource source(server_.DisplayName());
    Image image(105, 73, 0xFF000000u);
    const Image before = image;
    EXPECT_FALSE(source.CopyRect(10, 10, image, kFill));
    EXPECT_EQ(image, before);
    EXPECT_EQ(source.ReadPixel(10, 10), std::nullopt);
    painter_->WarpPointer(20, 30);
    EXPECT_EQ(source.PointerPosition(PointerFrom::Platform), std::optional<ScreenPoint>({20, 30}));
}

// Xvfb's one output must be off for its screen to shrink.
TEST_F(X11ScreenTest, ClippingFollowsTheScreenWhenItIsResized) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    X11ScreenSource source(server_.DisplayName());
    Image image(105, 73);
    // Copying before the resize gives the source a chance to remember the old size, which the next
    // copy would then reveal.
    ASSERT_TRUE(source.CopyRect(150, 50, image, kFill));

    ASSERT_EQ(server_.RunClient({"xrandr", "--fb", "200x100", "--output", "screen", "--off"}), 0);
    // Confirms that the server really changed size, so a wrong image below can be blamed on the
    // source.
    ASSERT_EQ(painter_->RootSize(), std::make_pair(200, 100));
    painter_->Fill(0, 0, 200, 100, 0x00FF00);
    ASSERT_TRUE(source.CopyRect(150, 50, image, kFill));
    Image shrunk(105, 73, kFill);
    // From (150, 50) a 200 x 100 screen leaves 200 - 150 = 50 columns and 100 - 50 = 50 rows
    // visible; the rest must be fill.
    shrunk.FillRect(0, 0, 50, 50, 0xFF00FF00u);
    EXPECT_EQ(image, shrunk);

    ASSERT_EQ(server_.RunClient({"xrandr", "--fb", "320x200", "--output", "screen", "--auto"}), 0);
    ASSERT_EQ(painter_->RootSize(), std::make_pair(kScreenWidth, kScreenHeight));
    painter_->Fill(0, 0, kScreenWidth, kScreenHeight, 0x0000FF);
    ASSERT_TRUE(source.CopyRect(150, 50, image, kFill));
    // The rectangle now ends at column 254 and row 122, well inside 320 x 200, so no fill may
    // remain.
    EXPECT_EQ(image, Image(105, 73, 0xFF0000FFu));
}

TEST(X11ScreenSourceWithoutServer, EveryOperationFails) {
    // The first name is well formed but has no server expected behind it, and the second cannot be
    // parsed as a display, so both ways of failing to connect are tried.
    for (const char* display : {":65000", "not a display name"}) {
        X11ScreenSource source(display);
        Image image(105, 73, 0xFF000000u);
        const Image before = image;
        EXPECT_EQ(source.PointerPosition(PointerFrom::Platform), std::nullopt) << display;
        EXPECT_FALSE(source.CopyRect(0, 0, image, kFill)) << display;
        EXPECT_EQ(image, before) << display;
        EXPECT_EQ(source.ReadPixel(0, 0), std::nullopt) << display;
    }
}

// Sets DISPLAY for the sources that read it, and puts the old value back.
class DisplayVariable {
  public:
    DisplayVariable() {
        // A null result means unset, which is kept apart from an empty value so that the
        // destructor can restore either. The text is copied because setenv may replace the string
        // behind the pointer.
        if (const char* value = std::getenv("DISPLAY"))
            saved_ = value;
    }
    // Runs also when an ASSERT leaves the test early, so a changed DISPLAY does not reach the
    // tests that follow.
    ~DisplayVariable() {
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

    void Set(const std::string& value) { setenv("DISPLAY", value.c_str(), 1); }
    void Unset() { unsetenv("DISPLAY"); }

  private:
    std::optional<std::string> saved_;
};

TEST_F(X11ScreenTest, ConnectsAgainAfterTheServerWentAway) {
    // Declared before the source, so DISPLAY is put back after the source has been destroyed.
    DisplayVariable display;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    display.Set(server_.DisplayName());
    // Given no name, this source depends on DISPLAY, which lets the test point the same object at
    // another server later.
    X11ScreenSource source;
    painter_->WarpPointer(11, 12);
    ASSERT_EQ(source.PointerPosition(PointerFrom::Platform), std::optional<ScreenPoint>({11, 12}));

    painter_.reset();
    server_.Stop();
    // A parallel test may start its server on the display number just freed.
    display.Unset();
    Image image(105, 73, 0xFF000000u);
    const Image before = image;
    // With no server every operation must fail rather than return old data, and the same source
    // has to survive this for the second half.
    EXPECT_EQ(source.PointerPosition(PointerFrom::Platform), std::nullopt);
    EXPECT_FALSE(source.CopyRect(0, 0, image, kFill));
    EXPECT_EQ(image, before);
    EXPECT_EQ(source.ReadPixel(0, 0), std::nullopt);

    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The new server picks its own display number, which may differ from the first, so the name is
    // set again before the source is used.
    display.Set(server_.DisplayName());
    painter_->WarpPointer(21, 22);
    painter_->Fill(0, 0, 5, 5, 0x0000FF);
    EXPECT_EQ(source.PointerPosition(PointerFrom::Platform), std::optional<ScreenPoint>({21, 22}));
    EXPECT_EQ(source.ReadPixel(2, 2), std::optional<TColor>(0xFF0000));
}

TEST_F(X11ScreenTest, FactoryGivesTheX11SourceForXcbOnly) {
    DisplayVariable display;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    display.Set(server_.DisplayName());
    painter_->WarpPointer(31, 32);
    painter_->Fill(0, 0, 5, 5, 0x00FF00);
    // \"xcb\" is the name of Qt's platform plugin for X11.
    const auto x11 = CreatePlatformScreenSource("xcb", {});
    EXPECT_EQ(x11->PointerPosition(PointerFrom::Platform), std::optional<ScreenPoint>({31, 32}));
    EXPECT_EQ(x11->ReadPixel(1, 1), std::optional<TColor>(0x00FF00));

    // The X server is still running and DISPLAY still names it, so these failures come from the
    // platform name and not from a missing server.
    for (const char* platform : {"wayland", "offscreen", ""}) {
        const auto other = CreatePlatformScreenSource(platform, {});
        Image image(105, 73, 0xFF000000u);
        const Image before = image;
        EXPECT_EQ(other->PointerPosition(PointerFrom::Platform), std::nullopt) << platform;
        EXPECT_FALSE(other->CopyRect(0, 0, image, kFill)) << platform;
        EXPECT_EQ(image, before) << platform;
        EXPECT_EQ(other->ReadPixel(1, 1), std::nullopt) << platform;
    }
}

} // namespace
