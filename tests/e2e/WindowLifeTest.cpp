#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The zoom viewer: white until the first zoom drag, at (8, 8) of the client
// area, 105 x 73.
constexpr int kViewerLeft = 8;
constexpr int kViewerTop = 8;
constexpr int kViewerWidth = 105;
constexpr int kViewerHeight = 73;

bool WhiteRun(const Image& image, int x, int y, int dx, int dy, int length) {
    for (int i = 0; i < length; ++i)
        if (image.Pixel(x + i * dx, y + i * dy) != kWhite)
            return false;
    return true;
}

bool WhiteAt(const Image& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.Width() && y < image.Height() &&
           image.Pixel(x, y) == kWhite;
}

// Where the client area under the menu bar begins in a picture of the whole
// window, found from the outside: the zoom viewer is the only white area
// exactly 105 x 73 with its left edge 8 pixels from the window's. Nothing,
// before the window has been painted.
std::optional<int> ClientTop(const Image& window) {
    const int x = kViewerLeft;
    for (int y = 0; y + kViewerHeight <= window.Height(); ++y) {
        if (WhiteAt(window, x, y - 1) || !WhiteRun(window, x, y, 0, 1, kViewerHeight) ||
            WhiteAt(window, x, y + kViewerHeight))
            continue;
        if (!WhiteAt(window, x - 1, y) && WhiteRun(window, x, y, 1, 0, kViewerWidth) &&
            !WhiteAt(window, x + kViewerWidth, y))
            return y - kViewerTop;
    }
    return std::nullopt;
}

// What a window manager reads: the ICCCM size hints (flags, x, y, width,
// height, minimum width and height, maximum width and height, ...) and the
// Motif hints (flags, functions, decorations, ...).
constexpr std::uint32_t kMinimumSize = 1u << 4;
constexpr std::uint32_t kMaximumSize = 1u << 5;
constexpr std::uint32_t kMotifFunctions = 1u << 0;
constexpr std::uint32_t kMotifDecorations = 1u << 1;
constexpr std::uint32_t kMotifAll = 1u << 0;
constexpr std::uint32_t kMotifMaximizeFunction = 1u << 4;
constexpr std::uint32_t kMotifMaximizeDecoration = 1u << 6;

// With the "all" bit set, the other bits name what is taken away.
bool MotifOffers(std::uint32_t set, std::uint32_t bit) {
    return (set & kMotifAll) ? !(set & bit) : (set & bit) != 0;
}

class WindowLifeTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start()) << server.Error(); }

    XvfbServer server;
};

TEST_F(WindowLifeTest, OpensAWindowTitledVeltroWithAClientAreaOf233By185UnderItsMenuBar) {
    VeltroProcess veltro(server);
    ASSERT_TRUE(veltro.Start()) << veltro.Error();
    const std::optional<WindowGeometry> window = veltro.ClientGeometry();
    ASSERT_TRUE(window);
    std::optional<int> clientTop;
    ASSERT_TRUE(WaitUntil([&] { return (clientTop = ClientTop(veltro.GrabWindow())).has_value(); }))
        << "the white zoom viewer never showed at (8, 8) below the menu bar";
    EXPECT_GT(*clientTop, 0) << "the menu bar is shown by default";
    EXPECT_EQ(window->width, 233);
    EXPECT_EQ(window->height - *clientTop, 185);
}

TEST_F(WindowLifeTest, TellsTheWindowManagerItHasAFixedSizeAndNoMaximiseButton) {
    VeltroProcess veltro(server);
    ASSERT_TRUE(veltro.Start()) << veltro.Error();
    const std::optional<WindowGeometry> window = veltro.ClientGeometry();
    ASSERT_TRUE(window);

    const auto size = veltro.Property32("WM_NORMAL_HINTS");
    ASSERT_TRUE(size && size->size() >= 9);
    EXPECT_TRUE((*size)[0] & kMinimumSize);
    EXPECT_TRUE((*size)[0] & kMaximumSize);
    EXPECT_EQ(int((*size)[5]), window->width);
    EXPECT_EQ(int((*size)[6]), window->height);
    EXPECT_EQ(int((*size)[7]), window->width);
    EXPECT_EQ(int((*size)[8]), window->height);

    const auto motif = veltro.Property32("_MOTIF_WM_HINTS");
    ASSERT_TRUE(motif && motif->size() >= 3);
    const std::uint32_t flags = (*motif)[0];
    ASSERT_TRUE(flags & (kMotifFunctions | kMotifDecorations));
    if (flags & kMotifFunctions) {
        EXPECT_FALSE(MotifOffers((*motif)[1], kMotifMaximizeFunction));
    }
    if (flags & kMotifDecorations) {
        EXPECT_FALSE(MotifOffers((*motif)[2], kMotifMaximizeDecoration));
    }
}

TEST_F(WindowLifeTest, KeysReachTheFocusedWindowAndItsShortcutsAct) {
    VeltroProcess veltro(server);
    ASSERT_TRUE(veltro.Start()) << veltro.Error();
    ASSERT_TRUE(veltro.Focus());
    const std::string window = std::to_string(veltro.Window());
    const auto clipboard = [&] {
        return veltro.Run({"xclip", "-o", "-selection", "clipboard"}).output;
    };

    ASSERT_EQ(veltro.Run({"xdotool", "key", "--window", window, "alt+c"}).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return clipboard() == "255, 0, 0"; })) << clipboard();

    ASSERT_EQ(veltro.Run({"xdotool", "key", "--window", window, "ctrl+r", "alt+c"}).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return clipboard() != "255, 0, 0"; }))
        << "Random gave no new colour text";
}

// _NET_WM_ICON holds pictures one after another: width, height, then
// width x height pixels 0xAARRGGBB.
struct IconPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool opaque = false; // some pixel is drawn in full
};

std::vector<IconPicture> IconPictures(const std::vector<std::uint32_t>& property) {
    std::vector<IconPicture> pictures;
    for (std::size_t at = 0; at + 2 <= property.size();) {
        IconPicture picture{property[at], property[at + 1]};
        const std::size_t pixels = std::size_t(picture.width) * picture.height;
        at += 2;
        if (at + pixels > property.size())
            break;
        for (std::size_t i = 0; i < pixels; ++i)
            picture.opaque = picture.opaque || property[at + i] >> 24 == 0xFF;
        pictures.push_back(picture);
        at += pixels;
    }
    return pictures;
}

// The program's own PNG pictures, without any image plugin or icon theme.
TEST_F(WindowLifeTest, GivesTheWindowManagerItsIconAt16And32And64Pixels) {
    VeltroProcess veltro(server);
    const std::string noTheme = veltro.Folder() + "/no-icon-theme";
    ASSERT_TRUE(veltro.Start({"XDG_DATA_DIRS=" + noTheme, "XDG_DATA_HOME=" + noTheme}))
        << veltro.Error();
    const auto icon = veltro.Property32("_NET_WM_ICON");
    ASSERT_TRUE(icon) << "the window has no icon";
    std::vector<std::uint32_t> sizes;
    for (const IconPicture& picture : IconPictures(*icon)) {
        EXPECT_EQ(picture.width, picture.height);
        EXPECT_TRUE(picture.opaque) << picture.width << " pixels: blank";
        sizes.push_back(picture.width);
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 32, 64}));
}

TEST_F(WindowLifeTest, AskedToCloseByTheWindowProtocolItEndsWithStatusZero) {
    VeltroProcess veltro(server);
    ASSERT_TRUE(veltro.Start()) << veltro.Error();
    ASSERT_TRUE(veltro.SendDeleteWindow());
    EXPECT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
}

TEST_F(WindowLifeTest, WritesItsSettingsFileBesideTheBinaryAtExit) {
    VeltroProcess veltro(server);
    ASSERT_TRUE(veltro.Start()) << veltro.Error();
    ASSERT_FALSE(std::filesystem::exists(veltro.SettingsPath())) << "written while running";
    ASSERT_TRUE(veltro.SendDeleteWindow());
    ASSERT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
    EXPECT_TRUE(std::filesystem::is_regular_file(veltro.SettingsPath()));
}

} // namespace
