#pragma once
// The sampling drag of the real program on a headless sway, driven by a
// virtual pointer and keyboard (wl-drive) and read back with grim: the
// fixture of the Wayland drag tests.
#include "tests/e2e/SwaySession.h"
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/WaylandVeltro.h"
#include "tests/e2e/wayland/Pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <functional>
#include <poll.h>
#include <unistd.h>

// Where the pattern windows are placed, logical, and what they show: 300 x
// 200 logical, with one buffer pixel per physical pixel of their output.
struct PatternPlace {
    const char* title;
    int left;
    int top;
    int pixelWidth;
    int pixelHeight;
};
// On the left output, at scale 1.
constexpr PatternPlace kLeftPattern = {"pattern-left", 300, 300, 300, 200};
// On the scaled output: physical (150, 150) to (600, 450).
constexpr PatternPlace kRightPattern = {"pattern-right", 900, 100, 450, 300};
// On the scaled output at its left edge: physical (0, 375) to (450, 675).
constexpr PatternPlace kEdgePattern = {"pattern-edge", 800, 250, 450, 300};
// On the third output, whose pixels are logical ones.
constexpr PatternPlace kTurnedPattern = {"pattern-turned", 100, 700, 300, 200};

class WaylandDragFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::string> rules = {
            "for_window [title=\"^Veltro$\"] floating enable, move absolute position 20 20"};
        for (const PatternPlace& place :
             {kLeftPattern, kRightPattern, kEdgePattern, kTurnedPattern})
            rules.push_back("for_window [title=\"^" + std::string(place.title) +
                            "$\"] floating enable, move absolute position " +
                            std::to_string(place.left) + " " + std::to_string(place.top));
        rules.insert(rules.end(), configLines.begin(), configLines.end());
        ASSERT_TRUE(sway.Start(rules, pointer, thirdOutput)) << sway.Error();
        ASSERT_TRUE(driver.Start(sway, VELTRO_WL_DRIVE)) << "wl-drive did not start";
    }

    // Shows a pattern window where `place` says, with no pointer over it or
    // with the theme's arrow, as an ordinary program shows it, or, with no
    // pointer, translucent over the desktop.
    enum class PatternPointer { Hidden, Arrow };
    enum class PatternLook { Opaque, Translucent };
    void ShowPattern(const PatternPlace& place, PatternPointer over = PatternPointer::Hidden,
                     PatternLook look = PatternLook::Opaque) {
        int output = -1;
        std::vector<std::string> command = {VELTRO_WL_PATTERN, place.title, "300", "200",
                                            std::to_string(place.pixelWidth),
                                            std::to_string(place.pixelHeight)};
        if (over == PatternPointer::Arrow)
            command.push_back("arrow");
        else if (look == PatternLook::Translucent)
            command.push_back("translucent");
        const pid_t pattern =
            sway.Spawn(command, {}, sway.Folder() + "/" + place.title + ".log", nullptr, &output);
        char shown[6] = {};
        pollfd readable{output, POLLIN, 0};
        ASSERT_GT(poll(&readable, 1, kE2eTimeoutMs), 0) << "the pattern window did not show";
        ASSERT_EQ(read(output, shown, 5), 5);
        close(output);
        ASSERT_TRUE(WaitUntil([&] {
            const auto windows = sway.WindowsOf(pattern);
            return windows.size() == 1 && windows[0].x == place.left && windows[0].y == place.top;
        })) << "the window rule did not place the pattern";
    }

    void StartVeltro(const std::vector<std::string>& environment, const char* settings = nullptr) {
        const StartedVeltro started = ::StartVeltro(sway, environment, settings);
        veltro = started.pid;
        ASSERT_TRUE(started.map) << "the window never showed; its output:\n" << Log("veltro.log");
        map = *started.map;
    }

    std::string Log(const std::string& name) {
        std::ifstream file(sway.Folder() + "/" + name);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::uint32_t ShownAt(const double point[2]) {
        const Image left = sway.Grab("HEADLESS-1");
        const int x = int(map.X(point[0]));
        const int y = int(map.Y(point[1]));
        return left.Empty() ? 0 : left.Pixel(x, y);
    }

    std::array<std::uint32_t, 3> Slots() { return {ShownAt(kSlot0), ShownAt(kSlot1), ShownAt(kSlot2)}; }

    // Moves to (x, y) and rests there for a frame of the compositor (grim's
    // read-back takes one), as a hand does before it lets go: the program
    // has a frame of the spot then, however late the one after the release.
    bool RestAt(double x, double y) {
        return driver.Move(x, y) && sway.PixelAt(0, 0).has_value();
    }

    // A pick from slot 1 with the pointer resting at (x, y) before the
    // release; true once slot 1 shows `want`.
    bool PicksAt(double x, double y, std::uint32_t want) {
        return PressOn(kSlot1) && RestAt(x, y) && driver.Send("release") &&
               WaitUntil([&] { return ShownAt(kSlot1) == want; });
    }

    bool PressOn(const double point[2]) {
        return driver.Move(map.X(point[0]), map.Y(point[1])) && driver.Send("press");
    }

    // Keeps the pointer at (x, y), a quarter pixel to and fro, until
    // `condition` holds: moves are what samples with Snap off.
    bool HoverUntil(double x, double y, const std::function<bool()>& condition) {
        bool aside = false;
        return WaitUntil([&] {
            aside = !aside;
            return driver.Move(x + (aside ? 0.25 : 0), y) && condition();
        });
    }

    // Where the zoom drags go: a pixel of the left pattern.
    static constexpr int kAtX = 401;
    static constexpr int kAtY = 377;

    // Shows the left pattern, starts the program with Snap off and presses
    // on the zoom viewer's middle.
    void PressOnTheZoomViewerOverThePattern() {
        ShowPattern(kLeftPattern);
        StartVeltro({"QT_QPA_PLATFORM=wayland"}, kSnapOff);
        const double zoom[] = {kZoomLeft + 52, kZoomTop + 36};
        ASSERT_TRUE(PressOn(zoom));
    }

    // Whether the zoom viewer, as grim reads the left output back now, shows
    // `screen` (the left output read back before) around pixel (x, y). With
    // no `screen`, the viewer and the screen come from the same read-back.
    bool ZoomShows(int x, int y, bool marked, const Image* screen = nullptr) {
        const Image left = sway.Grab("HEADLESS-1");
        const Image& shown = screen ? *screen : left;
        return !left.Empty() &&
               ViewerShows(
                   left,
                   [&](int i, int j) {
                       return std::optional<std::uint32_t>(shown.Pixel(x - 52 + i, y - 36 + j));
                   },
                   marked);
    }

    // Whether the zoom viewer shows image pixel (i, j) as `want` says,
    // where `want` gives a value; nothing is required where it gives none.
    bool ZoomShowsPixels(const std::function<std::optional<std::uint32_t>(int i, int j)>& want,
                         bool marked) {
        const Image left = sway.Grab("HEADLESS-1");
        return !left.Empty() && ViewerShows(left, want, marked);
    }

    // Whether image pixel (52 + dx, 36 + dy) of a zoom taken with the drag's
    // cross at its centre, on an output of `scale`, may show the cross's arms
    // (or their rim): outside the middle, near the arms' lines. The middle
    // taken here is narrower than the cross's clear square, as the
    // compositor may draw the cross a pixel off where it spans two outputs.
    static bool UnderTheCross(int dx, int dy, double scale) {
        const int clear = int(2 * scale);
        const int nearest = std::min(std::abs(dx), std::abs(dy));
        const int farthest = std::max(std::abs(dx), std::abs(dy));
        return farthest > clear && nearest <= std::ceil(2 * scale) &&
               farthest <= std::ceil(13 * scale);
    }

    // Whether the zoom viewer in the read-back `left` shows image pixel
    // (i, j) as `want` says: at viewer pixels 4i - 157 to 4i - 154 across,
    // the centre inverted while a drag has captured.
    bool ViewerShows(const Image& left,
                     const std::function<std::optional<std::uint32_t>(int i, int j)>& want,
                     bool marked) {
        for (int row = 0; row < 73; ++row) {
            for (int column = 0; column < 105; ++column) {
                const int i = (column + 157) / 4;
                const int j = (row + 109) / 4;
                const std::optional<std::uint32_t> wanted = want(i, j);
                if (!wanted)
                    continue;
                std::uint32_t pixel = *wanted;
                if (marked && i == 52 && j == 36)
                    pixel ^= 0x00FFFFFFu;
                if (left.Pixel(int(map.X(kZoomLeft)) + column, int(map.Y(kZoomTop)) + row) != pixel)
                    return false;
            }
        }
        return true;
    }

    // Six quick steps of the pointer from where it is to (x, y), 50 ms
    // apart: faster than the frames around the pointer can follow.
    bool QuickStepsTo(double fromX, double fromY, double x, double y) {
        for (int step = 1; step <= 6; ++step) {
            if (!driver.Move(fromX + (x - fromX) * step / 6, fromY + (y - fromY) * step / 6))
                return false;
            usleep(50000);
        }
        return true;
    }

    // A drag from slot 1 away from the first press, so that the two presses
    // make no double-click (Qt measures that distance only on moves, so the
    // pointer moves within the window first), out to (x, y) and released;
    // true once slot 1 is active. The first press after the message box is
    // at times not delivered to a client nested in sway, so up to three
    // drags are made.
    bool DragFromSlot1Below(double x, double y) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!driver.Move(map.X(kSlot1Below[0]) + 3, map.Y(kSlot1Below[1])) ||
                !PressOn(kSlot1Below) || !driver.Move(x, y) || !driver.Send("release"))
                return false;
            if (WaitUntil([&] { return ShownAt(kGreenBar) == kFullGreenBar; }, 10000))
                return true;
        }
        return false;
    }

    // The third output's transform, empty for none.
    std::string thirdOutput;
    // Lines added to sway's configuration, such as how an output renders.
    std::vector<std::string> configLines;
    SwaySession::Pointer pointer = SwaySession::Pointer::Hidden;
    SwaySession sway;
    WaylandDriver driver;
    pid_t veltro = -1;
    WindowMap map;
};
