#pragma once
#include "model/Colour.h"
#include "model/Image.h"
#include "tests/e2e/XvfbServer.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Long enough for a loaded machine; only reached when something hangs.
constexpr int kE2eTimeoutMs = 30000;

struct ToolResult {
    // The tool's exit status; -1 when it could not be started or was killed
    // at the deadline.
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs a command-line client such as xdotool, xclip, xsetroot or xrdb on
// `server` (its DISPLAY), with `input` on its standard input, and returns
// its status, standard output and standard error. Output goes through
// files, so a tool that leaves a child behind to serve a selection
// (xclip -i) does not block it.
ToolResult RunTool(const XvfbServer& server, const std::vector<std::string>& args,
                   const std::string& input = {}, int timeoutMs = kE2eTimeoutMs);

// Polls `condition` until it holds or `timeoutMs` passed; true when it held.
// For effects that arrive asynchronously (a repaint, a key, a clipboard).
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kE2eTimeoutMs);

// A file's bytes, and a file replaced by `content`.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// A settings file of the two lines the program writes.
std::string SettingsText(const std::string& options, const std::string& others);

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The real veltro binary on a private X server. Each instance copies the
// binary and its help folder, or unpacks the package, into a fresh temporary
// folder, so the settings file it writes lands there and runs share nothing.
// The process is killed and the folder removed by the destructor.
class VeltroProcess {
  public:
    // How the copy lies in its folder: unpacked, the binary beside its help
    // folder; installed, as under a prefix: bin/veltro and
    // share/veltro/help; packaged, the Debian package unpacked there
    // (usr/bin/veltro and the rest of the package).
    enum class Layout { Unpacked, Installed, Packaged };

    explicit VeltroProcess(const XvfbServer& server, Layout layout = Layout::Unpacked);
    ~VeltroProcess();
    VeltroProcess(const VeltroProcess&) = delete;
    VeltroProcess& operator=(const VeltroProcess&) = delete;

    // The folder holding the copied binary; it exists from construction, so a
    // test can place a settings file before Start().
    const std::string& Folder() const { return folder_; }
    // The folder holding the binary.
    std::string BinaryFolder() const;
    // The names of the files in the binary's folder.
    std::vector<std::string> BinaryFolderNames() const;
    // Where the program keeps its settings: beside the binary when unpacked,
    // in the configuration folder (XDG_CONFIG_HOME) when installed.
    std::string SettingsPath() const;

    // Starts the binary with the server's DISPLAY and each "NAME=value" of
    // `environment` (XDG_CONFIG_HOME points to Folder()/config unless
    // given) and `arguments` on its command line, then waits until its
    // window titled "Veltro" is mapped, at the top level or inside a window
    // manager's frame. Returns false, with Error() telling why, when it is not.
    bool Start(const std::vector<std::string>& environment = {},
               const std::vector<std::string>& arguments = {});
    const std::string& Error() const { return error_; }
    // What the program wrote to its standard output and error so far.
    std::string Output() const;

    xcb_window_t Window() const { return window_; }
    // The program's visible top-level windows besides its main window
    // (message boxes, dialogs), as xdotool finds them.
    std::vector<std::string> OtherWindows();
    bool Running();

    // The window's area inside its frame (there is no frame without a window
    // manager), in root coordinates.
    std::optional<WindowGeometry> ClientGeometry();
    // The window as the screen shows it: the window manager's frame around
    // it, or the window itself without one.
    std::optional<WindowGeometry> FrameGeometry();
    // A property of the window in 32-bit items (WM_NORMAL_HINTS,
    // _MOTIF_WM_HINTS, ...); nothing when the window does not have it.
    std::optional<std::vector<std::uint32_t>> Property32(const char* name);

    // Pixels of the root window (0xFFRRGGBB), as the screen shows them.
    Image Grab(int left, int top, int width, int height);
    Image GrabWindow();
    std::optional<TColor> RootColour(int x, int y);

    // RunTool on this process's server.
    ToolResult Run(const std::vector<std::string>& args, const std::string& input = {});

    // Gives the window the input focus and waits until the server reports it.
    // Without a window manager, keys sent by `xdotool key --window` reach the
    // program only while its window has the focus; the program asks for the
    // focus itself when it shows the window, and this makes it certain.
    bool Focus();

    // Asks the window to close as a window manager's close button does: a
    // WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
    bool SendDeleteWindow();
    // Asks the window manager to close the window, as a pager does
    // (_NET_CLOSE_WINDOW); it does so after what it was doing before.
    bool AskWindowManagerToClose();

    // Sends a signal to the process; false when it has ended.
    bool Signal(int signal);

    // Waits until the process ends; its exit status, 128 + the signal number
    // when a signal ended it, or nothing when it still runs at the deadline.
    std::optional<int> WaitForExit(int timeoutMs = kE2eTimeoutMs);

  private:
    bool Fail(const std::string& why);
    bool CopyProgram();
    bool Spawn(const std::vector<std::string>& environment,
               const std::vector<std::string>& arguments);
    bool WaitForWindow();
    xcb_window_t FindWindow();
    xcb_window_t FindWindowBelow(xcb_window_t parent, int depth);
    bool IsProgramWindow(xcb_window_t candidate);
    xcb_window_t TopLevelAncestor(xcb_window_t window);
    xcb_atom_t Atom(const char* name);
    std::optional<std::string> TextProperty(xcb_window_t window, xcb_atom_t property);
    void Kill();

    const XvfbServer& server_;
    Layout layout_;
    std::string folder_;
    std::string error_;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
};
