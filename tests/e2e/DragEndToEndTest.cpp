// The sampling drag of the real program on a private X server, driven by
// xdotool and checked on the screen's pixels.
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;

// A different colour at every pixel, so a pick or capture one pixel off
// shows: red follows x, green follows y, blue mixes both.
std::uint32_t PatternPixel(int x, int y) {
    return 0xFF000000u | std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 |
           std::uint32_t((x * 3 + y * 5) & 0xFF);
}

// Sets the root window's background to an image, as a desktop program sets
// a wallpaper: the server redraws it wherever the desktop is uncovered.
class Wallpaper {
  public:
    explicit Wallpaper(const XvfbServer& server)
        : connection_(xcb_connect(server.DisplayName().c_str(), nullptr)) {}
    ~Wallpaper() { xcb_disconnect(connection_); }
    Wallpaper(const Wallpaper&) = delete;
    Wallpaper& operator=(const Wallpaper&) = delete;

    // Needs the usual 24-bit layout (bytes B, G, R, X), the one of Image.
    bool Show(std::uint32_t (*pixel)(int x, int y)) {
        if (xcb_connection_has_error(connection_))
            return false;
        const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        if (screen.root_depth != 24 ||
            xcb_get_setup(connection_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return false;
        const int width = screen.width_in_pixels;
        const int height = screen.height_in_pixels;
        const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, 24, pixmap, screen.root, std::uint16_t(width),
                          std::uint16_t(height));
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
        constexpr int kStripRows = 16;
        for (int top = 0; top < height; top += kStripRows) {
            const int rows = std::min(kStripRows, height - top);
            Image strip(width, rows);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < width; ++x)
                    strip.SetPixel(x, y, pixel(x, top + y));
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(width),
                          std::uint16_t(rows), 0, std::int16_t(top), 0, 24,
                          std::uint32_t(width * rows * 4),
                          reinterpret_cast<const std::uint8_t*>(strip.Data()));
        }
        xcb_free_gc(connection_, gc);
        xcb_change_window_attributes(connection_, screen.root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(connection_, 0, screen.root, 0, 0, 0, 0);
        xcb_free_pixmap(connection_, pixmap);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return true;
    }

  private:
    xcb_connection_t* connection_;
};

// Where the window's parts lie on the screen, found from the outside: slot 2
// starts red, and its visible area is the only tall red one, 65 x 49 at
// (128, 16) of the client area (the graph is shown by default). Other parts are placed
// from it at the window's scale.
struct WindowMap {
    double originX = 0; // the client area's (0, 0), in root pixels
    double originY = 0;
    double scale = 1;

    static std::optional<WindowMap> Find(VeltroProcess& veltro) {
        const std::optional<WindowGeometry> window = veltro.ClientGeometry();
        if (!window)
            return std::nullopt;
        const Image shown = veltro.GrabWindow();
        int left = shown.Width(), top = shown.Height(), right = -1;
        // Columns of red at least 8 pixels high: the graph's red bar is lower.
        for (int x = 0; x < shown.Width(); ++x) {
            for (int y = 0; y < shown.Height();) {
                int end = y;
                while (end < shown.Height() && shown.Pixel(x, end) == kRed)
                    ++end;
                if (end - y >= 8) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                }
                y = end + 1;
            }
        }
        if (right < 0)
            return std::nullopt;
        WindowMap map;
        map.scale = (right - left) / 65.0;
        map.originX = window->x + left - 128 * map.scale;
        map.originY = window->y + top - 16 * map.scale;
        return map;
    }

    // The root pixel of client point (x, y).
    int X(double x) const { return int(std::lround(originX + x * scale)); }
    int Y(double y) const { return int(std::lround(originY + y * scale)); }
};

// Presses the left button at (fromX, fromY), moves to (toX, toY) and releases.
ToolResult Drag(VeltroProcess& veltro, int fromX, int fromY, int toX, int toY) {
    return veltro.Run({"xdotool", "mousemove", "--sync", std::to_string(fromX),
                       std::to_string(fromY), "mousedown", "1", "mousemove", "--sync",
                       std::to_string(toX), std::to_string(toY), "mouseup", "1"});
}

class DragEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start()) << server.Error(); }

    // Starts the program and finds its parts on the screen.
    void StartVeltro() {
        ASSERT_TRUE(veltro.Start()) << veltro.Error();
        std::optional<WindowMap> found;
        ASSERT_TRUE(WaitUntil([&] { return (found = WindowMap::Find(veltro)).has_value(); }))
            << "slot 2 never showed red";
        map = *found;
    }

    std::optional<TColor> ColourAtClient(double x, double y) {
        return veltro.RootColour(map.X(x), map.Y(y));
    }

    XvfbServer server;
    VeltroProcess veltro{server};
    WindowMap map;
};

// Client points of the colour viewer that only one slot shows, with the
// graph on: slot 0 at its top left, slot 1 right of slot 2, slot 2 inside.
constexpr double kSlot0[] = {122, 10};
constexpr double kSlot1[] = {205, 48};
constexpr double kSlot2[] = {150, 40};

TEST_F(DragEndToEndTest, PickFromTheColourViewerPutsTheDesktopColourIntoThePressedSlot) {
    ASSERT_EQ(RunTool(server, {"xsetroot", "-solid", "#123456"}).status, 0);
    StartVeltro();
    EXPECT_EQ(map.scale, 1.0);
    const std::optional<TColor> slot0 = ColourAtClient(kSlot0[0], kSlot0[1]);
    const std::optional<TColor> slot2 = ColourAtClient(kSlot2[0], kSlot2[1]);

    ASSERT_EQ(Drag(veltro, map.X(kSlot1[0]), map.Y(kSlot1[1]), 700, 500).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return ColourAtClient(kSlot1[0], kSlot1[1]) == 0x563412u; }))
        << "slot 1 shows " << std::hex << ColourAtClient(kSlot1[0], kSlot1[1]).value_or(0);
    EXPECT_EQ(ColourAtClient(kSlot0[0], kSlot0[1]), slot0);
    EXPECT_EQ(ColourAtClient(kSlot2[0], kSlot2[1]), slot2);
}

TEST_F(DragEndToEndTest, DragFromTheZoomViewerShowsThePatternEnlargedFourTimesWithoutMark) {
    StartVeltro();
    Wallpaper wallpaper(server);
    ASSERT_TRUE(wallpaper.Show(PatternPixel));
    constexpr int kAtX = 601;
    constexpr int kAtY = 403;
    ASSERT_EQ(Drag(veltro, map.X(60), map.Y(40), kAtX, kAtY).status, 0);

    // The viewer lies at (8, 8) of the client area; its pixel (x, y) shows
    // capture pixel ((x + 157) / 4, (y + 109) / 4), centred on the pointer.
    const auto expected = [&](int x, int y) {
        return PatternPixel(kAtX - 52 + (x + 157) / 4, kAtY - 36 + (y + 109) / 4);
    };
    Image shown;
    const bool matched = WaitUntil([&] {
        shown = veltro.Grab(map.X(8), map.Y(8), 105, 73);
        for (int y = 0; y < 73; ++y)
            for (int x = 0; x < 105; ++x)
                if (shown.Pixel(x, y) != expected(x, y))
                    return false;
        return true;
    });
    EXPECT_TRUE(matched) << "centre shows " << std::hex << shown.Pixel(52, 36) << ", expected "
                         << expected(52, 36) << ", corner " << shown.Pixel(0, 0) << " / "
                         << expected(0, 0);
}

// With Snap the release picks, without it the moves do; either way the
// position comes from the pointer event, which must name the very pixel.
class ScaledPickTest : public DragEndToEndTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ScaledPickTest, OnAScaledDisplayThePickIsThePixelUnderThePointer) {
    const bool snap = GetParam();
    if (!snap) {
        std::ofstream(veltro.SettingsPath()) << "[settings]\r\noptions=0,0,0,1,0,0,1,1,0\r\n";
    }
    ASSERT_EQ(RunTool(server, {"xrdb", "-merge"}, "Xft.dpi: 144\n").status, 0);
    StartVeltro();
    ASSERT_NEAR(map.scale, 1.5, 0.05) << "the window is not drawn at a device pixel ratio of 1.5";
    Wallpaper wallpaper(server);
    ASSERT_TRUE(wallpaper.Show(PatternPixel));

    // Odd positions, which a logical coordinate scaled by 1.5 cannot hit.
    const int points[][2] = {{601, 403}, {602, 404}, {777, 555}, {1003, 5}};
    for (const auto& point : points) {
        SCOPED_TRACE(testing::Message() << point[0] << ", " << point[1]);
        ASSERT_EQ(Drag(veltro, map.X(kSlot1[0]), map.Y(kSlot1[1]), point[0], point[1]).status, 0);
        const TColor want = ColourFromPixel(PatternPixel(point[0], point[1]));
        EXPECT_TRUE(WaitUntil([&] { return ColourAtClient(kSlot1[0], kSlot1[1]) == want; }))
            << "slot 1 shows " << std::hex << ColourAtClient(kSlot1[0], kSlot1[1]).value_or(0)
            << ", the pixel under the pointer is " << want;
    }
}

INSTANTIATE_TEST_SUITE_P(SnapOnAndOff, ScaledPickTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Release" : "Moves"; });

TEST_F(DragEndToEndTest, CtrlSamplesAndEscapeCancelsWhileTheButtonIsHeld) {
    StartVeltro();
    ASSERT_TRUE(veltro.Focus());
    Wallpaper wallpaper(server);
    ASSERT_TRUE(wallpaper.Show(PatternPixel));
    const std::optional<TColor> before = ColourAtClient(kSlot1[0], kSlot1[1]);
    ASSERT_EQ(veltro
                  .Run({"xdotool", "mousemove", "--sync", std::to_string(map.X(kSlot1[0])),
                        std::to_string(map.Y(kSlot1[1])), "mousedown", "1", "mousemove", "--sync",
                        "601", "403"})
                  .status,
              0);
    ASSERT_EQ(veltro.Run({"xdotool", "key", "ctrl"}).status, 0);
    const TColor picked = ColourFromPixel(PatternPixel(601, 403));
    EXPECT_TRUE(WaitUntil([&] { return ColourAtClient(kSlot1[0], kSlot1[1]) == picked; }))
        << "Ctrl took no sample";
    ASSERT_EQ(veltro.Run({"xdotool", "key", "Escape"}).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return ColourAtClient(kSlot1[0], kSlot1[1]) == before; }))
        << "Escape did not cancel";
    ASSERT_EQ(veltro.Run({"xdotool", "mousemove", "--sync", "700", "500", "mouseup", "1"}).status,
              0);
    // A pick into slot 0 afterwards shows when the events before it were
    // handled: the release after the cancel must have sampled nothing.
    ASSERT_EQ(Drag(veltro, map.X(kSlot0[0]), map.Y(kSlot0[1]), 650, 450).status, 0);
    const TColor slot0 = ColourFromPixel(PatternPixel(650, 450));
    EXPECT_TRUE(WaitUntil([&] { return ColourAtClient(kSlot0[0], kSlot0[1]) == slot0; }));
    EXPECT_EQ(ColourAtClient(kSlot1[0], kSlot1[1]), before);
    EXPECT_TRUE(veltro.Running());
}

TEST_F(DragEndToEndTest, DoubleClickOnASlotOpensTheColourDialogWithThatSlotActive) {
    StartVeltro();
    ASSERT_TRUE(veltro.OtherWindows().empty());
    // The graph's green bar shows the active colour's green: none for red
    // slot 2, all of it for yellow slot 1.
    constexpr double kGreenBar[] = {170, 101};
    ASSERT_EQ(ColourAtClient(kGreenBar[0], kGreenBar[1]), clWhite);
    ASSERT_EQ(
        veltro
            .Run({"xdotool", "mousemove", "--sync", std::to_string(map.X(kSlot1[0])),
                  std::to_string(map.Y(kSlot1[1])), "click", "--repeat", "2", "--delay", "40", "1"})
            .status,
        0);
    std::vector<std::string> dialog;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = veltro.OtherWindows()).size() == 1; }))
        << "no dialog opened";
    veltro.Run({"xdotool", "windowfocus", "--sync", dialog.front(), "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return veltro.OtherWindows().empty(); })) << "the dialog stayed";
    EXPECT_TRUE(WaitUntil([&] { return ColourAtClient(kGreenBar[0], kGreenBar[1]) == 0x00FF00u; }))
        << "slot 1 is not the active slot";
    EXPECT_TRUE(veltro.Running());
}

namespace {
// The bounds of the pixels of one value in an image, and how many there are.
struct Block {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    bool operator==(const Block& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom &&
               count == o.count;
    }
};

Block BlockOf(const Image& image, std::uint32_t pixel) {
    Block block;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            if (image.Pixel(x, y) != pixel)
                continue;
            block.left = std::min(block.left, x);
            block.top = std::min(block.top, y);
            block.right = std::max(block.right, x + 1);
            block.bottom = std::max(block.bottom, y + 1);
            ++block.count;
        }
    }
    return block;
}
} // namespace

TEST_F(DragEndToEndTest, OnAScaledDisplayTheZoomViewerShowsSharpBlocksOfWholeScreenPixels) {
    ASSERT_EQ(RunTool(server, {"xrdb", "-merge"}, "Xft.dpi: 144\n").status, 0);
    StartVeltro();
    ASSERT_NEAR(map.scale, 1.5, 0.05);
    Wallpaper wallpaper(server);
    ASSERT_TRUE(wallpaper.Show(PatternPixel));
    constexpr int kAtX = 611;
    constexpr int kAtY = 407;
    ASSERT_EQ(Drag(veltro, map.X(60), map.Y(40), kAtX, kAtY).status, 0);

    // Each screen pixel becomes a block of 4 x 1.5 = 6 screen pixels a side.
    const auto blockOf = [&](int dx, int dy) {
        const Image shown = veltro.Grab(map.X(8), map.Y(8), 158, 110);
        return BlockOf(shown, PatternPixel(kAtX + dx, kAtY + dy));
    };
    ASSERT_TRUE(WaitUntil([&] { return blockOf(0, 0).count == 36; }))
        << "the pixel under the pointer covers " << blockOf(0, 0).count << " screen pixels";
    const Block centre = blockOf(0, 0);
    EXPECT_EQ(centre.right - centre.left, 6);
    EXPECT_EQ(centre.bottom - centre.top, 6);
    const Block right = blockOf(1, 0);
    EXPECT_EQ(right, (Block{centre.right, centre.top, centre.right + 6, centre.bottom, 36}));
    const Block below = blockOf(0, 1);
    EXPECT_EQ(below, (Block{centre.left, centre.bottom, centre.right, centre.bottom + 6, 36}));
}

namespace {
// The pointer the server shows now (XFixes): its picture, hot spot and the
// name it was loaded under from a cursor theme ("" without one).
struct ShownPointer {
    std::string name;
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB
    bool operator==(const ShownPointer& o) const {
        return name == o.name && width == o.width && height == o.height && hotX == o.hotX &&
               hotY == o.hotY && pixels == o.pixels;
    }
    bool operator!=(const ShownPointer& o) const { return !(*this == o); }
    bool Opaque(int x, int y) const { return pixels[std::size_t(y * width + x)] >> 31; }

    static std::optional<ShownPointer> Read(const XvfbServer& server) {
        xcb_connection_t* connection = xcb_connect(server.DisplayName().c_str(), nullptr);
        std::free(xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
        xcb_xfixes_get_cursor_image_and_name_reply_t* reply =
            xcb_xfixes_get_cursor_image_and_name_reply(
                connection, xcb_xfixes_get_cursor_image_and_name(connection), nullptr);
        std::optional<ShownPointer> shown;
        if (reply) {
            const std::uint32_t* first = xcb_xfixes_get_cursor_image_and_name_cursor_image(reply);
            shown = ShownPointer{
                std::string(xcb_xfixes_get_cursor_image_and_name_name(reply),
                            std::size_t(xcb_xfixes_get_cursor_image_and_name_name_length(reply))),
                reply->width,
                reply->height,
                reply->xhot,
                reply->yhot,
                {first, first + reply->width * reply->height}};
        }
        std::free(reply);
        xcb_disconnect(connection);
        return shown;
    }

    // A theme's cross by its name, else by its picture: every opaque pixel
    // lies on a bar through the hot spot, and the bars reach out on all four
    // sides of it.
    bool IsCross() const {
        if (name == "cross" || name == "crosshair" || name == "tcross")
            return true;
        constexpr int kBar = 3;
        constexpr int kArm = 5;
        bool arms[4] = {};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!Opaque(x, y))
                    continue;
                const bool onRow = std::abs(y - hotY) <= kBar;
                const bool onColumn = std::abs(x - hotX) <= kBar;
                if (!onRow && !onColumn)
                    return false;
                arms[0] = arms[0] || (onRow && x <= hotX - kArm);
                arms[1] = arms[1] || (onRow && x >= hotX + kArm);
                arms[2] = arms[2] || (onColumn && y <= hotY - kArm);
                arms[3] = arms[3] || (onColumn && y >= hotY + kArm);
            }
        }
        return arms[0] && arms[1] && arms[2] && arms[3];
    }

    // Whether every pixel within `radius` of the hot spot, across and down,
    // is clear, and the opaque pixels around it look the same mirrored
    // about the hot spot either way: the pointer's middle is on the pixel
    // under it.
    bool ClearAndCentredAroundTheHotSpot(int radius) const {
        const auto opaqueAt = [&](int dx, int dy) {
            const int x = hotX + dx;
            const int y = hotY + dy;
            return x >= 0 && y >= 0 && x < width && y < height && Opaque(x, y);
        };
        for (int dy = -std::max(hotY, height - hotY); dy <= std::max(hotY, height - hotY); ++dy) {
            for (int dx = -std::max(hotX, width - hotX); dx <= std::max(hotX, width - hotX); ++dx) {
                if (opaqueAt(dx, dy) && (std::max(std::abs(dx), std::abs(dy)) <= radius ||
                                         !opaqueAt(-dx, dy) || !opaqueAt(dx, -dy)))
                    return false;
            }
        }
        return true;
    }
};

void PrintTo(const ShownPointer& shown, std::ostream* out) {
    *out << "\"" << shown.name << "\" " << shown.width << "x" << shown.height << " hot "
         << shown.hotX << "," << shown.hotY;
}

// Client points of the zoom viewer's middle and of a spot outside the window.
constexpr double kZoomViewer[] = {60, 40};
constexpr int kOutside[] = {700, 500};

// Presses on slot 1 and moves out of the window with the button held, then
// waits until the server shows a cross; the last pointer read.
std::optional<ShownPointer> HoldADragOutside(VeltroProcess& veltro, const XvfbServer& server,
                                             const WindowMap& map) {
    std::optional<ShownPointer> shown;
    const ToolResult held =
        veltro.Run({"xdotool", "mousemove", "--sync", std::to_string(map.X(kSlot1[0])),
                    std::to_string(map.Y(kSlot1[1])), "mousedown", "1", "mousemove", "--sync",
                    std::to_string(kOutside[0]), std::to_string(kOutside[1])});
    if (held.status != 0)
        return shown;
    WaitUntil([&] {
        shown = ShownPointer::Read(server);
        return shown && shown->IsCross();
    });
    return shown;
}
} // namespace

TEST_F(DragEndToEndTest, ThePointerIsACrossOverTheWholeScreenWhileADragRunsAndNormalAfterItsEnd) {
    StartVeltro();
    ASSERT_TRUE(veltro.Focus());
    const auto moveTo = [&](int x, int y) {
        return veltro.Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)})
            .status;
    };
    ASSERT_EQ(moveTo(kOutside[0], kOutside[1]), 0);
    const std::optional<ShownPointer> desktop = ShownPointer::Read(server);
    ASSERT_TRUE(desktop);
    // The window's normal pointer, once the window has set it.
    ASSERT_EQ(moveTo(map.X(kZoomViewer[0]), map.Y(kZoomViewer[1])), 0);
    std::optional<ShownPointer> normal;
    ASSERT_TRUE(WaitUntil([&] {
        normal = ShownPointer::Read(server);
        return normal && normal != desktop;
    })) << "no pointer of the window's own over the zoom viewer";
    ASSERT_FALSE(normal->IsCross()) << testing::PrintToString(normal);

    // Each way to end the drag, done with the button held outside the window.
    struct End {
        const char* how;
        std::vector<std::string> keys; // none: move back and release there
    };
    const End ends[] = {
        {"the release, over the zoom viewer", {}},
        {"Escape, with the button still held", {"Escape"}},
        {"Random's shortcut, with the button still held", {"ctrl+r"}},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.how);
        const std::optional<ShownPointer> dragging = HoldADragOutside(veltro, server, map);
        EXPECT_TRUE(dragging && dragging->IsCross())
            << "outside the window the pointer is " << testing::PrintToString(dragging);

        std::vector<std::string> rest = {"xdotool", "mousemove", "--sync",
                                         std::to_string(map.X(kZoomViewer[0])),
                                         std::to_string(map.Y(kZoomViewer[1])), "mouseup", "1"};
        if (!end.keys.empty()) {
            std::vector<std::string> keys = {"xdotool", "key"};
            keys.insert(keys.end(), end.keys.begin(), end.keys.end());
            ASSERT_EQ(veltro.Run(keys).status, 0);
            std::optional<ShownPointer> held;
            EXPECT_TRUE(WaitUntil([&] { return (held = ShownPointer::Read(server)) == normal; }))
                << "while still held the pointer is " << testing::PrintToString(held);
        }
        ASSERT_EQ(veltro.Run(rest).status, 0);
        std::optional<ShownPointer> after;
        EXPECT_TRUE(WaitUntil([&] { return (after = ShownPointer::Read(server)) == normal; }))
            << "after the drag the pointer is " << testing::PrintToString(after) << ", not "
            << testing::PrintToString(normal);
    }
}

// On a display at 1.5 the cross is drawn in the display's own pixels, 24
// logical pixels a side, with its hot spot in the middle of its clear square.
TEST_F(DragEndToEndTest, OnAScaledDisplayTheDragsCrossIsSharpWithTheSampledPixelInItsClearMiddle) {
    ASSERT_EQ(RunTool(server, {"xrdb", "-merge"}, "Xft.dpi: 144\n").status, 0);
    StartVeltro();
    ASSERT_NEAR(map.scale, 1.5, 0.05);
    const std::optional<ShownPointer> dragging = HoldADragOutside(veltro, server, map);
    ASSERT_TRUE(dragging && dragging->IsCross()) << testing::PrintToString(dragging);
    EXPECT_EQ(dragging->width, 36);
    EXPECT_EQ(dragging->height, 36);
    // 7 logical pixels are 10.5: the clear square is 11 pixels a side.
    EXPECT_TRUE(dragging->ClearAndCentredAroundTheHotSpot(5)) << testing::PrintToString(dragging);
    EXPECT_EQ(veltro.Run({"xdotool", "mouseup", "1"}).status, 0);
}

// The context menu of a right press back over the window takes the
// pointer for itself even while the drag's button is held: a click beside
// it closes it, and the drag it cancelled changed nothing.
TEST_F(DragEndToEndTest, ARightPressDuringADragOpensTheContextMenuWhichTakesThePointer) {
    ASSERT_EQ(RunTool(server, {"xsetroot", "-solid", "#123456"}).status, 0);
    StartVeltro();
    ASSERT_TRUE(veltro.Focus());
    const std::optional<TColor> before = ColourAtClient(kSlot1[0], kSlot1[1]);
    ASSERT_EQ(veltro
                  .Run({"xdotool", "mousemove", "--sync", std::to_string(map.X(kSlot1[0])),
                        std::to_string(map.Y(kSlot1[1])), "mousedown", "1", "mousemove", "--sync",
                        "700", "500", "mousemove", "--sync", std::to_string(map.X(kZoomViewer[0])),
                        std::to_string(map.Y(kZoomViewer[1])), "mousedown", "3"})
                  .status,
              0);
    EXPECT_TRUE(WaitUntil([&] { return veltro.OtherWindows().size() == 1; }))
        << "no context menu opened";
    ASSERT_EQ(veltro.Run({"xdotool", "mouseup", "3", "mouseup", "1"}).status, 0);

    ASSERT_EQ(veltro.Run({"xdotool", "mousemove", "--sync", "1200", "900", "click", "1"}).status,
              0);
    EXPECT_TRUE(WaitUntil([&] { return veltro.OtherWindows().empty(); }))
        << "a click beside the menu did not close it";
    EXPECT_EQ(ColourAtClient(kSlot1[0], kSlot1[1]), before);
    EXPECT_TRUE(veltro.Running());
}

// With the colour dialog open, a press on the dialog dragged over the main
// window and released there changes no colour and no history, and opens no
// second dialog. `openDialog` opens it; a pick into slot 0 is made first, so
// that Undo shows afterwards which step the history holds.
class ModalDialogEndToEndTest : public DragEndToEndTest {
  protected:
    void DragFromTheDialogOverTheWindow(const std::function<ToolResult()>& openDialog) {
        ASSERT_EQ(RunTool(server, {"xsetroot", "-solid", "#123456"}).status, 0);
        StartVeltro();
        ASSERT_TRUE(veltro.Focus());
        constexpr TColor kPicked = 0x563412;
        ASSERT_EQ(Drag(veltro, map.X(kSlot0[0]), map.Y(kSlot0[1]), 700, 500).status, 0);
        ASSERT_TRUE(WaitUntil([&] { return ColourAtClient(kSlot0[0], kSlot0[1]) == kPicked; }));
        const std::optional<TColor> zoom = ColourAtClient(kZoomViewer[0], kZoomViewer[1]);

        ASSERT_EQ(openDialog().status, 0);
        std::vector<std::string> dialog;
        ASSERT_TRUE(WaitUntil([&] { return (dialog = veltro.OtherWindows()).size() == 1; }))
            << "no dialog opened";
        // Without a window manager the dialog opens over the main window.
        ASSERT_EQ(veltro.Run({"xdotool", "windowmove", "--sync", dialog.front(), "400", "300"})
                      .status,
                  0);
        ASSERT_EQ(Drag(veltro, 405, 305, map.X(kZoomViewer[0]), map.Y(kZoomViewer[1])).status,
                  0);
        // Events are handled in order: once Escape has closed the dialog, the
        // release over the window has been handled too.
        veltro.Run({"xdotool", "windowfocus", "--sync", dialog.front(), "key", "Escape"});
        ASSERT_TRUE(WaitUntil([&] { return veltro.OtherWindows().empty(); })) << "a dialog stayed";

        EXPECT_EQ(veltro.Output().find("Recursive"), std::string::npos) << veltro.Output();
        EXPECT_EQ(ColourAtClient(kSlot0[0], kSlot0[1]), kPicked);
        EXPECT_EQ(ColourAtClient(kSlot1[0], kSlot1[1]), 0x00FFFFu);
        EXPECT_EQ(ColourAtClient(kSlot2[0], kSlot2[1]), 0x0000FFu);
        EXPECT_EQ(ColourAtClient(kZoomViewer[0], kZoomViewer[1]), zoom);

        // Undo still takes back the pick: the history holds no other step.
        ASSERT_TRUE(veltro.Focus());
        ASSERT_EQ(veltro.Run({"xdotool", "key", "alt+f", "u"}).status, 0);
        EXPECT_TRUE(WaitUntil([&] { return ColourAtClient(kSlot0[0], kSlot0[1]) == clWhite; }))
            << "Undo did not bring slot 0's white back";
        EXPECT_EQ(ColourAtClient(kZoomViewer[0], kZoomViewer[1]), zoom);
        EXPECT_TRUE(veltro.Running());
    }
};

TEST_F(ModalDialogEndToEndTest, TheDialogOfADoubleClickKeepsADragFromItAwayFromTheWindow) {
    DragFromTheDialogOverTheWindow([this] {
        return veltro.Run({"xdotool", "mousemove", "--sync", std::to_string(map.X(kSlot1[0])),
                           std::to_string(map.Y(kSlot1[1])), "click", "--repeat", "2", "--delay",
                           "40", "1"});
    });
}

TEST_F(ModalDialogEndToEndTest, TheDialogOfCtrlDKeepsADragFromItAwayFromTheWindow) {
    DragFromTheDialogOverTheWindow([this] { return veltro.Run({"xdotool", "key", "ctrl+d"}); });
}

} // namespace
