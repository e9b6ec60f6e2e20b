#pragma once
// The program on a private sway, as the Wayland end-to-end tests and
// benchmarks drive and read it.
#include "tests/e2e/SwaySession.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr char kSnapOff[] = "[settings]\r\noptions=0,0,0,1,0,0,1,1,0\r\n";

// evdev key codes.
inline constexpr int kEscape = 1;
inline constexpr int kEnter = 28;

// Client points of the colour viewer that only one slot shows, with the
// graph on, a point of the graph's green bar and the zoom viewer's corner:
// placed from slot 2's visible area, which starts red and is the only tall
// red one, 65 x 49 at (128, 16).
inline constexpr double kSlot0[] = {122, 10};
inline constexpr double kSlot1[] = {205, 48};
inline constexpr double kSlot1Below[] = {170, 69};
inline constexpr double kSlot2[] = {150, 40};
inline constexpr double kGreenBar[] = {170, 101};
inline constexpr std::uint32_t kFullGreenBar = 0xFF00FF00u;
inline constexpr int kZoomLeft = 8;
inline constexpr int kZoomTop = 8;

// Where the window's client points lie on the left output.
struct WindowMap {
    int originX = 0;
    int originY = 0;

    static std::optional<WindowMap> Find(const Image& shown);
    double X(double x) const { return originX + x; }
    double Y(double y) const { return originY + y; }
};

// The program started from a folder of its own that the session's user may
// write, with `settings` as its settings file when given; its pid, and
// where its window shows on the left output once it does.
struct StartedVeltro {
    pid_t pid = -1;
    std::optional<WindowMap> map;
};
StartedVeltro StartVeltro(SwaySession& sway, const std::vector<std::string>& environment,
                          const char* settings = nullptr);

// The long-running wl-drive client: one command a line, each answered once
// the compositor has handled it.
class WaylandDriver {
  public:
    WaylandDriver() = default;
    ~WaylandDriver();
    WaylandDriver(const WaylandDriver&) = delete;
    WaylandDriver& operator=(const WaylandDriver&) = delete;

    bool Start(SwaySession& sway, const std::string& program);
    // Takes over the pipes to a wl-drive started elsewhere and waits until
    // it is ready.
    bool Attach(int input, int output);
    bool Send(const std::string& command);
    bool Move(double x, double y);
    bool Key(int code);
    // Tells it the desktop's new logical size, once an output came.
    bool SetDesktop(int width, int height);

  private:
    std::string ReadLine();

    int input_ = -1;
    int output_ = -1;
};
