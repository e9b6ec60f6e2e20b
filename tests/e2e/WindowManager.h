#pragma once
#include "tests/e2e/XvfbServer.h"

#include <string>
#include <sys/types.h>

// A window manager of Debian's on a private X server, with its home,
// configuration and cache folders in a temporary folder of its own. It runs
// in a process group of its own (with the helpers it starts, such as the
// session bus that xfwm4 needs for its settings), which Stop() or the
// destructor ends.
class WindowManager {
  public:
    explicit WindowManager(const XvfbServer& server);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Starts "openbox" or "xfwm4" and waits until it manages the screen: it
    // owns the WM_S0 selection and has announced itself on the root window.
    // Returns false, with Error() telling why, when it did not.
    bool Start(const std::string& name);
    void Stop();
    const std::string& Error() const { return error_; }
    // What the window manager wrote to its standard output and error so far.
    std::string Log() const;

    // Waits until nobody holds the pointer grabbed, which a window manager
    // does while the user moves a window: the move is over then, and what
    // it told the window on the way has been sent.
    bool WaitUntilPointerIsFree();

  private:
    bool Fail(const std::string& why);
    bool WaitUntilManaging();

    const XvfbServer& server_;
    std::string folder_;
    pid_t group_ = -1;
    std::string error_;
};
