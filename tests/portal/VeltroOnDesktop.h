#pragma once
// The program on a Wayland desktop of the test's own: a native Wayland
// client over a full-screen window showing the test pattern, the pointer and
// keys driven as a user drives them, and the screen watched by the test.
// The desktop (compositor, pointer, view of the screen) and the portal that
// serves the program are up to the tests that derive from it.
#include "screen/Frame.h"
#include "tests/portal/support/ChildProcess.h"
#include "tests/portal/support/PrivateSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;

// The slots' colours, none of which the pattern has (its red stays low).
inline constexpr std::uint32_t kSlot1Colour = 0x90F030;
inline constexpr char kSettings[] =
    "[settings]\r\noptions=0,0,1,0,0,0,1,1,0\r\nothers=40,50,2105536,3207312,14696608\r\n";
// The same with Snap off: drags show the screen live and the release keeps
// what they showed.
inline constexpr char kLiveSettings[] =
    "[settings]\r\noptions=0,0,0,0,0,0,1,1,0\r\nothers=40,50,2105536,3207312,14696608\r\n";

struct Point {
    int x = 0;
    int y = 0;
};

class VeltroOnDesktop : public ::testing::Test {
  protected:
    // What a client of the desktop needs: its bus, PipeWire, the Wayland
    // display.
    virtual std::vector<std::string> Environment() const = 0;
    // The newest view of the screen into `screen`; false while there is
    // none.
    virtual bool TakeScreen(Frame& screen) = 0;
    // Moves the pointer to a desktop position and waits until the
    // compositor has it there.
    virtual void MovePointer(double x, double y) = 0;
    virtual void Button(bool pressed) = 0;
    // Alt+F4, which closes the focused window.
    virtual void CloseWindowKeys() = 0;

    void TearDown() override;

    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000);
    // Waits until the screen satisfies `condition`.
    bool WaitForScreen(const std::function<bool(const Frame&)>& condition, int timeoutMs = 30000);

    // Shows the full-screen pattern and lays out the program's folder, with
    // kSettings.
    void ShowPatternAndPrepareProgram();
    std::string TokenPath() const;
    // Starts the program and finds its window on the screen by the area of
    // slot 1, whose visible part starts at (152, 40) of the client area.
    void StartVeltro();
    // Waits until the program's window is off the screen.
    bool WindowGone();
    Point ClientPoint(int x, int y) const { return {client.x + x, client.y + y}; }
    // A place on the pattern away from the program's window.
    Point Target(int dx, int dy) const;
    // The program's capture runs: its stream is linked to a node.
    bool CaptureLinked();
    // A drag from `from` to `to` in uneven steps, as a hand moves; the
    // release comes once the program's capture runs.
    void Drag(Point from, Point to);
    // A press at `from` and `moves` moves by `step`, the pointer left
    // resting where they end.
    void PressAndMove(Point from, Point step, int moves);
    void Click();
    bool ScreenShows(Point at, std::uint32_t colour, int timeoutMs = 30000);
    // Slot 1 comes to show `colour`; false, saying what it shows, if not.
    ::testing::AssertionResult Slot1Shows(std::uint32_t colour, int timeoutMs = 30000);
    // The zoom viewer comes to show the pattern around `target` enlarged
    // four times, as after a zoom drag released there, or with the mark at
    // its centre, as while a live drag holds it.
    ::testing::AssertionResult ZoomShowsAround(Point target, bool marked = false,
                                               int timeoutMs = 30000);
    // The pattern pixel that slot 1 shows, or the zoom viewer at its centre;
    // nothing when it shows none.
    std::optional<Point> Slot1Pixel() const;
    std::optional<Point> ZoomCentrePixel() const;
    // Closes the program as a user does, which writes its settings, and
    // returns what it wrote.
    std::string CloseAndReadSettings();
    // The settings that the program writes after picking `picked` into
    // slot 1 and changing nothing else.
    static std::string SettingsWithSlot1(std::uint32_t picked);

    PrivateSession session;
    // Logs shown when a test failed, besides the program's.
    std::vector<std::string> logs;
    ChildProcess patternWindow;
    ChildProcess veltro;
    std::string folder;
    Point client;
    Frame screen;
};
