/*
 * Runs the program as a process of its own in a desktop session and judges it by pictures of the
 * screen. A window behind it shows MonitorPattern, so a colour read back from the screen can be
 * traced to the pixel it came from. ShowPatternAndPrepareProgram has to come first, as it sets the
 * folder StartVeltro runs from; StartVeltro then finds the window's client origin, on which the
 * aiming and reading methods rest. Each wait for the screen leaves its last picture in `screen`,
 * where failure messages and the pixel readers look.
 */
#include "VeltroOnDesktop.h"

#include "model/Colour.h"
#include "tests/portal/support/Pattern.h"

#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

bool VeltroOnDesktop::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// A picture that could not be taken counts as not yet, and the wait goes on.
bool VeltroOnDesktop::WaitForScreen(const std::function<bool(const Frame&)>& condition,
                                    int timeoutMs) {
    return WaitFor([&] { return TakeScreen(screen) && condition(screen); }, timeoutMs);
}

void VeltroOnDesktop::ShowPatternAndPrepareProgram() {
    ASSERT_TRUE(
        patternWindow.Start({PATTERN_WINDOW}, Environment(), session.Folder() + "/pattern.log"));
    // A pixel near each of two opposite corners must match, so a window still smaller than the
    // screen does not pass.
    ASSERT_TRUE(WaitForScreen([](const Frame& frame) {
        return frame.Pixel(3, 3) == (0xFF000000u | MonitorPattern(3, 3)) &&
               frame.Pixel(kWidth - 4, kHeight - 4) ==
                   (0xFF000000u | MonitorPattern(kWidth - 4, kHeight - 4));
    })) << "the pattern window did not show";
    // Set only once the pattern shows; TearDown takes an empty folder to mean there is no program
    // log.
    folder = session.Folder() + "/program";
    fs::create_directories(folder);
    fs::copy_file(VELTRO_BINARY, folder + "/veltro");
    std::ofstream(folder + "/settings.ini", std::ios::binary) << kSettings;
}

// What the helpers said, to tell why a test failed.
void VeltroOnDesktop::TearDown() {
    if (HasFailure()) {
        if (!folder.empty())
            logs.push_back(folder + "/veltro.log");
        for (const std::string& log : logs)
            std::cerr << "---- " << log << "\n" << LogTail(log, 20000) << "\n";
    }
    veltro.Stop();
    patternWindow.Stop();
}

std::string VeltroOnDesktop::TokenPath() const {
    return session.StateFolder() + "/veltro/screencast-restore-token";
}

void VeltroOnDesktop::StartVeltro() {
    ASSERT_TRUE(veltro.Start({folder + "/veltro"}, Environment(), folder + "/veltro.log"));
    ASSERT_TRUE(WaitForScreen([&](const Frame& frame) {
        Point first{kWidth, kHeight};
        int count = 0;
        for (int y = 0; y < frame.rect.height; ++y)
            for (int x = 0; x < frame.rect.width; ++x)
                if (frame.Pixel(x, y) == (0xFF000000u | kSlot1Colour)) {
                    first = {std::min(first.x, x), std::min(first.y, y)};
                    ++count;
                }
        // Rewritten at each try, so it holds the client origin only once the wait has succeeded.
        // The smallest x and y are taken separately: slot 1's own corner may be covered.
        client = {first.x - 152, first.y - 40};
        // 65 x 57 less the 41 x 41 under slot 2.
        return count == 65 * 57 - 41 * 41;
    })) << "the program's window did not show";
}

bool VeltroOnDesktop::WindowGone() {
    // Goes by slot 1's starting colour alone, so it tells something only while the slot still has
    // that colour.
    return WaitForScreen([](const Frame& frame) {
        for (int y = 0; y < frame.rect.height; ++y)
            for (int x = 0; x < frame.rect.width; ++x)
                if (frame.Pixel(x, y) == (0xFF000000u | kSlot1Colour))
                    return false;
        return true;
    });
}

// Aims at the side of the screen away from the client origin, separately in x and y: an origin in
// the left half gives x = kWidth - 200 + dx, one in the right half 60 + dx.
Point VeltroOnDesktop::Target(int dx, int dy) const {
    return {(client.x < kWidth / 2 ? kWidth - 200 : 60) + dx,
            (client.y < kHeight / 2 ? kHeight - 150 : 60) + dy};
}

bool VeltroOnDesktop::CaptureLinked() {
    const std::string links = RunTool({"pw-link", "--links"}, session.Environment());
    // In pw-link's listing this arrow leads to an input port, so a match means a stream feeds the
    // program.
    return links.find("|-> veltro:") != std::string::npos;
}

void VeltroOnDesktop::Drag(Point from, Point to) {
    ASSERT_NO_FATAL_FAILURE(MovePointer(from.x, from.y));
    Button(true);
    ASSERT_TRUE(PollUntil([&] { return CaptureLinked(); }))
        << "the program's capture did not start";
    const double steps[] = {0.05, 0.2, 0.33, 0.5, 0.71, 0.8, 0.93, 1.0};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // Runs through -1, 0, 1 to bend the path off the straight line; the last step has none, so
        // the release is exactly at `to`.
        const double jitter = i + 1 < std::size(steps) ? double(i % 3) - 1 : 0;
        ASSERT_NO_FATAL_FAILURE(MovePointer(from.x + (to.x - from.x) * steps[i] + jitter,
                                            from.y + (to.y - from.y) * steps[i] - jitter));
    }
    Button(false);
}

// Leaves the button down for the caller to release, with the pointer at `from` plus `moves` times
// `step`.
void VeltroOnDesktop::PressAndMove(Point from, Point step, int moves) {
    ASSERT_NO_FATAL_FAILURE(MovePointer(from.x, from.y));
    Button(true);
    ASSERT_TRUE(PollUntil([&] { return CaptureLinked(); }))
        << "the program's capture did not start";
    for (int move = 1; move <= moves; ++move)
        ASSERT_NO_FATAL_FAILURE(MovePointer(from.x + move * step.x, from.y + move * step.y));
}

// Unlike Drag, does not wait for the capture to start before the release.
void VeltroOnDesktop::Click() {
    Button(true);
    Button(false);
}

bool VeltroOnDesktop::ScreenShows(Point at, std::uint32_t colour, int timeoutMs) {
    return WaitForScreen(
        [&](const Frame& frame) { return frame.Pixel(at.x, at.y) == (0xFF000000u | colour); },
        timeoutMs);
}

::testing::AssertionResult VeltroOnDesktop::Slot1Shows(std::uint32_t colour, int timeoutMs) {
    const Point slot = ClientPoint(205, 60);
    if (ScreenShows(slot, colour, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "slot 1 shows " << std::hex << screen.Pixel(slot.x, slot.y) << ", not " << colour;
}

namespace {

// Viewer pixel (u, v) shows image pixel ((u + 157) / 4, (v + 109) / 4), and
// image pixel (52, 36) is the one under the pointer.
constexpr int kZoomLeft = 8;
constexpr int kZoomTop = 8;
// An image pixel is 4 viewer pixels wide: u = 51 to 54 give 208 / 4 to 211 / 4, all 52. The
// viewer's 105 columns show image columns 39 to 65.
constexpr int ZoomImageX(int u) {
    return (u + 157) / 4;
}
constexpr int ZoomImageY(int v) {
    return (v + 109) / 4;
}

// The monitor's pixel whose pattern colour `pixel` shows.
std::optional<Point> PatternPixelOf(std::uint32_t pixel) {
    // 0xFF064032 is read as (100, 50). Encoding that place again and comparing turns down colours
    // that are not the pattern's.
    const Point at{int(pixel >> 12 & 0xFFF), int(pixel & 0xFFF)};
    if (at.x >= kWidth || at.y >= kHeight || (0xFF000000u | MonitorPattern(at.x, at.y)) != pixel)
        return std::nullopt;
    return at;
}

} // namespace

::testing::AssertionResult VeltroOnDesktop::ZoomShowsAround(Point target, bool marked,
                                                            int timeoutMs) {
    // The mark inverts the centre's colour but not its alpha. The pattern is expected everywhere,
    // so a target needs 13 pixels of screen to its left and right and 9 above and below.
    const auto expected = [&](int u, int v) {
        const int x = ZoomImageX(u);
        const int y = ZoomImageY(v);
        const std::uint32_t mark = marked && x == 52 && y == 36 ? 0xFFFFFFu : 0;
        return 0xFF000000u | (MonitorPattern(target.x + x - 52, target.y + y - 36) ^ mark);
    };
    const bool shown = WaitForScreen(
        [&](const Frame& frame) {
            for (int v = 0; v < 73; ++v)
                for (int u = 0; u < 105; ++u)
                    if (frame.Pixel(client.x + kZoomLeft + u, client.y + kZoomTop + v) !=
                        expected(u, v))
                        return false;
            return true;
        },
        timeoutMs);
    if (shown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the zoom viewer's centre shows " << std::hex
           << screen.Pixel(client.x + kZoomLeft + 52, client.y + kZoomTop + 36) << ", not "
           << expected(52, 36);
}

// Reads the last picture taken, without waiting for a new one.
std::optional<Point> VeltroOnDesktop::Slot1Pixel() const {
    const Point slot = ClientPoint(205, 60);
    return PatternPixelOf(screen.Pixel(slot.x, slot.y));
}

// Read two image pixels left of the centre, which the mark leaves alone.
std::optional<Point> VeltroOnDesktop::ZoomCentrePixel() const {
    constexpr int u = 44;
    constexpr int v = 36;
    static_assert(ZoomImageX(u) == 50 && ZoomImageY(v) == 36);
    const std::optional<Point> shown =
        PatternPixelOf(screen.Pixel(client.x + kZoomLeft + u, client.y + kZoomTop + v));
    if (!shown)
        return std::nullopt;
    // Image column 50 lies two left of the centre's 52.
    return Point{shown->x + 2, shown->y};
}

std::string VeltroOnDesktop::CloseAndReadSettings() {
    CloseWindowKeys();
    // The file is read only after the process has ended, so that what it writes on closing is
    // there.
    if (!PollUntil([&] { return !veltro.Running(); }))
        return "(the program did not end)";
    std::ifstream settings(folder + "/settings.ini", std::ios::binary);
    std::stringstream text;
    text << settings.rdbuf();
    return text.str();
}

// A Wayland window is never told its place: the stored one stays.
std::string VeltroOnDesktop::SettingsWithSlot1(std::uint32_t picked) {
    return "[settings]\r\noptions=0,0,1,0,0,0,1,1,0\r\nothers=40,50,2105536," +
           std::to_string(ColourFromPixel(0xFF000000u | picked)) + ",14696608\r\n";
}
