#pragma once
#include "model/Image.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A private headless sway for one test: two outputs side by side, 800 x 600
// pixels each, the left one at scale 1 with an orange background and the
// right one at scale 1.5 (533 x 400 logical) with a blue one (darker towards
// its edges on sway 1.10, which filters swaybg's one stretched pixel at that
// scale: PixelUnder tells its colour at a spot); on request a third one below
// the left one, 640 x 480 pixels turned or mirrored as sway's `transform`
// says (480 x 640 logical when turned by 90 or 270 degrees) with a green
// background; or, without that one, a third one that comes while the session
// runs, as when a laptop is docked: 800 x 600 pixels right of the others at
// scale 1 with a purple background. sway refuses to run as root, so when the
// test runs as root the compositor and every client run as an unprivileged
// user, with a runtime folder of their own. Everything started is killed, and
// the folder removed, by the destructor.
class SwaySession {
  public:
    static constexpr std::uint32_t kLeftBackground = 0xFFFF8000u;
    static constexpr std::uint32_t kTurnedBackground = 0xFF30A050u;
    static constexpr std::uint32_t kPluggedBackground = 0xFFA03070u;
    // Where the third output starts, logical.
    static constexpr int kThirdTop = 600;
    // Where the output that comes later starts, logical.
    static constexpr int kPluggedLeft = 1333;

    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // How the pointer shows in what screen copy returns: not at all, as a
    // hardware cursor would not, or painted into the outputs' pixels as a
    // software cursor is (virtual machines, several GPU drivers): the
    // Adwaita theme's pointers, 24 pixels, for sway and its clients alike.
    enum class Pointer { Hidden, Painted };

    // Starts sway; false, with Error() telling why, when it does not come up.
    // `configLines` are added to its configuration (window rules).
    // `thirdOutput` is the third output's transform ("normal", "90",
    // "flipped-180", ...), empty for none.
    bool Start(const std::vector<std::string>& configLines = {}, Pointer pointer = Pointer::Hidden,
               const std::string& thirdOutput = {});
    // Creates the output that comes later, "HEADLESS-3", as docking a laptop
    // does; false, with Error() telling why, when sway does not report it.
    bool PlugOutput();
    // The logical size of the box around every output.
    int DesktopWidth() const { return plugged_ ? kPluggedLeft + 800 : 1333; }
    int DesktopHeight() const;
    const std::string& Error() const { return error_; }
    // A folder that the session's user may write.
    const std::string& Folder() const { return folder_; }
    pid_t CompositorPid() const { return sway_; }
    // The session's XDG_RUNTIME_DIR, where Wayland sockets are.
    const std::string& RuntimeFolder() const { return runtime_; }
    // The path of sway's Wayland socket, for clients that live elsewhere.
    std::string WaylandSocket() const { return runtime_ + "/" + display_; }

    // The environment of a client: the session's runtime folder, Wayland
    // display and sway socket, then each "NAME=value" of `overrides`.
    std::vector<std::string> ClientEnvironment(const std::vector<std::string>& overrides = {}) const;

    struct Result {
        int status = -1;
        std::string output;
    };
    // Runs a client as the session's user and waits for it.
    Result Run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
    // Starts a client as the session's user; its output goes to `logPath`.
    pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                const std::string& logPath, int* input = nullptr, int* output = nullptr);
    // A variable of sway's own environment, as programs it starts see it.
    std::optional<std::string> SessionVariable(const std::string& name);

    // The physical pixels of an output, "HEADLESS-1" to "HEADLESS-3", as
    // the desktop shows them, read back with grim; empty when that fails.
    Image Grab(const std::string& output);
    // One pixel of the left output, read back the same way.
    std::optional<std::uint32_t> PixelAt(int x, int y);
    // The physical pixel under logical desktop position (x, y), read back
    // from the output that sway says holds it: what a pick there should
    // take, wherever the compositor's scaling filters the background. Read
    // with the pointer elsewhere, as captures may show it.
    std::optional<std::uint32_t> PixelUnder(double x, double y);
    // The shared-memory formats that sway's screen copy offers grim for an
    // output; empty when grim fails.
    std::vector<std::uint32_t> ScreenCopyFormats(const std::string& output);
    // What `sway --version` says.
    std::string Version();

    // The windows of process `pid`: the corner of each one's client area on
    // the desktop, logical, the focused one first, and each one's app id
    // (empty for an X11 window).
    struct Window {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool focused = false;
        std::string appId;
    };
    std::vector<Window> WindowsOf(pid_t pid);

  private:
    bool Fail(const std::string& why);
    // The theme that sway and its clients load their pointers from.
    void ChooseCursorTheme(Pointer pointer);
    std::vector<std::string> AsSessionUser(std::vector<std::string> args) const;

    std::string folder_;
    std::string runtime_;
    std::string display_;
    std::string error_;
    std::string cursorPath_;
    std::string cursorTheme_;
    pid_t sway_ = -1;
    std::string thirdOutput_;
    bool plugged_ = false;
    std::vector<pid_t> children_;
};
